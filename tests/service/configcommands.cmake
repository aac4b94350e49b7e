# Tests of this command group.
br_add_test(NAME tst_cfgcmd SOURCES tst_cfgcmd.cpp tst_cmdfixture.h fakeconnection.h
            LIBS br_service br_device br_testsupport)
# Outside XML in every encoding, at each of its readers.
br_add_test(NAME tst_xmlentrypoints SOURCES tst_xmlentrypoints.cpp tst_cmdfixture.h fakeconnection.h
            LIBS br_service br_device br_testsupport)

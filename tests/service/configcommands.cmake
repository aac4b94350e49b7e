# Tests of this command group.
br_add_test(NAME tst_cfgcmd SOURCES tst_cfgcmd.cpp tst_cmdfixture.h fakeconnection.h
            LIBS br_service br_device br_testsupport)

# Tests of this command group.
br_add_test(NAME tst_identitycmd SOURCES tst_identitycmd.cpp tst_cmdfixture.h fakeconnection.h
            LIBS br_service br_device br_testsupport)

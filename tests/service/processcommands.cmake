# Tests of this command group.
br_add_test(NAME tst_processcmd SOURCES tst_processcmd.cpp tst_cmdfixture.h fakeconnection.h
            LIBS br_service br_device br_testsupport)

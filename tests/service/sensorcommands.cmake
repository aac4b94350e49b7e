# Tests of this command group.
br_add_test(NAME tst_sensorcmd SOURCES tst_sensorcmd.cpp fakeconnection.h
            LIBS br_service br_sensorservice br_testsupport br_settings)

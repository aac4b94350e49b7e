# Tests of this command group.
br_add_test(NAME tst_sensorcmd SOURCES tst_sensorcmd.cpp sensorcmdsession.h fakeconnection.h
            LIBS br_service br_sensorservice br_testsupport br_settings)
# The same commands against the simulated layer and the real model.
br_add_test(NAME tst_sensorcmd_sim SOURCES tst_sensorcmd_sim.cpp sensorcmdsession.h fakeconnection.h
            LIBS br_service br_sensorservice br_simulator br_settings br_testsupport)

# Tests of this command group.
br_add_test(NAME tst_coprocessorcmd SOURCES tst_coprocessorcmd.cpp fakeconnection.h
            LIBS br_service br_testsupport)
# The same commands against the simulated layer and the real model.
br_add_test(NAME tst_coprocessorcmd_sim SOURCES tst_coprocessorcmd_sim.cpp fakeconnection.h
            LIBS br_service br_simulator br_settings br_testsupport)

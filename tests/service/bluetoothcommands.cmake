# Tests of this command group.
br_add_test(NAME tst_bluetoothlink SOURCES tst_bluetoothlink.cpp LIBS br_service br_testsupport)
br_add_test(NAME tst_bluetoothadapter SOURCES tst_bluetoothadapter.cpp fakeconnection.h
            LIBS br_service br_simulator br_testsupport)
br_add_test(NAME tst_bluetoothdatasender SOURCES tst_bluetoothdatasender.cpp
            LIBS br_service br_settings br_testsupport)

# Tests of this command group.
br_add_test(NAME tst_bluetoothlink SOURCES tst_bluetoothlink.cpp LIBS br_service br_testsupport)

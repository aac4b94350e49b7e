# Tests of the operator and service menus, maintenance dialog, information tables.
br_add_test(NAME tst_infotables SOURCES tst_infotables.cpp operatorfixture.h LIBS br_operator br_testsupport)
br_add_test(NAME tst_maintenancedialog SOURCES tst_maintenancedialog.cpp operatorfixture.h
            LIBS br_operator br_testsupport br_widgetstest)
br_add_test(NAME tst_operatormode SOURCES tst_operatormode.cpp operatorfixture.h
            LIBS br_operator br_testsupport br_widgetstest)
# The device root opening the menus through the factory.
br_add_test(NAME tst_operatorhook SOURCES tst_operatorhook.cpp LIBS br_operator br_device br_testsupport)

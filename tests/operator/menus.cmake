# Tests of the operator and service menus, maintenance dialog, information tables.
br_add_test(NAME tst_infotables SOURCES tst_infotables.cpp operatorfixture.h LIBS br_operator br_testsupport)
br_add_test(NAME tst_maintenancedialog SOURCES tst_maintenancedialog.cpp operatorfixture.h
            LIBS br_operator br_testsupport br_widgetstest)
br_add_test(NAME tst_operatormode SOURCES tst_operatormode.cpp operatorfixture.h
            LIBS br_operator br_testsupport br_widgetstest)

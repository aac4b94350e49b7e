# Tests of the update screen, file selection, import and export.
br_add_test(NAME tst_exportpaths SOURCES tst_exportpaths.cpp LIBS br_operator br_testsupport)
br_add_test(NAME tst_fileimexport SOURCES tst_fileimexport.cpp cardio.h LIBS br_operator br_testsupport)
br_add_test(NAME tst_filedialog SOURCES tst_filedialog.cpp cardio.h LIBS br_operator br_widgetstest br_testsupport)
br_add_test(NAME tst_updatemode SOURCES tst_updatemode.cpp cardio.h LIBS br_operator br_device br_widgetstest br_testsupport)

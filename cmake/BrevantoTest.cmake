# br_add_test(NAME <name> SOURCES <files...> [LIBS <targets...>])
# One Qt Test executable registered with CTest, run offscreen. Each program
# makes its own private data and home directories before main() (the
# br_testenv objects) and writes its pictures under the build tree, the
# same whether CTest or a developer starts it.
function(br_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${BREVANTO_TEST_BIN_DIR})
  target_link_libraries(${T_NAME} PRIVATE br_testenv ${T_LIBS} Qt5::Test Qt5::Widgets Qt5::Core)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set_tests_properties(${T_NAME} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    TIMEOUT 300)
endfunction()

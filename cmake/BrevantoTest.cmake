# br_add_test(NAME <name> SOURCES <files...> [LIBS <targets...>])
# One Qt Test executable registered with CTest, run offscreen with a private
# data directory inside the build tree.
function(br_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${BREVANTO_TEST_BIN_DIR})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} Qt5::Test Qt5::Widgets Qt5::Core)
  set(datadir ${CMAKE_BINARY_DIR}/testdata/${T_NAME})
  file(MAKE_DIRECTORY ${datadir})
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set_tests_properties(${T_NAME} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;BREVANTO_DATA_DIR=${datadir};BREVANTO_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/screenshots"
    TIMEOUT 300)
endfunction()

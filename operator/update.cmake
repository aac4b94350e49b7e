# Software update screen, file selection, import and export.
target_sources(br_operator PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/updatemode.cpp)

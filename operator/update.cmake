# Software update screen, file selection, import and export.
target_sources(br_operator PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/updatemode.cpp ${CMAKE_CURRENT_SOURCE_DIR}/updatemode.h
  ${CMAKE_CURRENT_SOURCE_DIR}/filedialog.cpp ${CMAKE_CURRENT_SOURCE_DIR}/filedialog.h
  ${CMAKE_CURRENT_SOURCE_DIR}/dirmodel.cpp ${CMAKE_CURRENT_SOURCE_DIR}/dirmodel.h
  ${CMAKE_CURRENT_SOURCE_DIR}/fileimexport.cpp ${CMAKE_CURRENT_SOURCE_DIR}/fileimexport.h
  ${CMAKE_CURRENT_SOURCE_DIR}/exportpath.cpp ${CMAKE_CURRENT_SOURCE_DIR}/exportpath.h
  ${CMAKE_CURRENT_SOURCE_DIR}/cardpath.cpp ${CMAKE_CURRENT_SOURCE_DIR}/cardpath.h)
target_link_libraries(br_operator PUBLIC br_widgets Qt5::Widgets)

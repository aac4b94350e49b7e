# Operator and service menu screens, maintenance dialog, information tables.
target_sources(br_operator PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/operatormode.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/operatormode.h
  ${CMAKE_CURRENT_SOURCE_DIR}/maintenancedialog.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/maintenancedialog.h
  ${CMAKE_CURRENT_SOURCE_DIR}/infotables.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/infotables.h
)
# The screens are built from the toolkit and show the status line.
target_link_libraries(br_operator PUBLIC br_widgets br_tlt br_device Qt5::Widgets)
# The sensor service page opens from the service menu.
target_link_libraries(br_operator PUBLIC br_sensorservice)

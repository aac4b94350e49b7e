# Operator and service menu screens, maintenance dialog, information tables.
target_sources(br_operator PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/operatormode.cpp)

# Sources of this command group; add more here.
target_sources(br_service PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/sensorcommands.cpp
                                  ${CMAKE_CURRENT_SOURCE_DIR}/sensorcommands.h)
# The commands use the zeroing, the synchroniser and the flow calibration.
target_link_libraries(br_service PUBLIC br_sensorservice)

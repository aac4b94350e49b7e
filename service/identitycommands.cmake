# Sources of this command group; add more here.
target_sources(br_service PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/identitycommands.cpp ${CMAKE_CURRENT_SOURCE_DIR}/identitycommands.h)

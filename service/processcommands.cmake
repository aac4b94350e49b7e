# Sources of this command group; add more here.
target_sources(br_service PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/processcommands.cpp ${CMAKE_CURRENT_SOURCE_DIR}/processcommands.h)

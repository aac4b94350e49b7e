# AddressSanitizer + UndefinedBehaviorSanitizer build (-DBREVANTO_SANITIZE=ON),
# used from a build directory of its own (tools/sanitize.sh).
option(BREVANTO_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

if(BREVANTO_SANITIZE)
  # Any undefined behaviour ends the program, so a test cannot pass over it.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # The build-time generators are sanitized too, but their leaks (inside
  # Qt's platform plugins) are not this build's business.
  set_property(GLOBAL PROPERTY RULE_LAUNCH_CUSTOM "${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0")
endif()

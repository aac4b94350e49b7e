#!/usr/bin/env bash
# Builds the project with AddressSanitizer and UndefinedBehaviorSanitizer
# into build-asan/ and runs every test program there; any report fails its
# test. Leaks inside Qt itself are listed in tools/lsan-qt.supp. Extra
# arguments go to ctest (for example -R service). BREVANTO_JOBS sets the
# number of parallel jobs (default: the number of cores).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
jobs="${BREVANTO_JOBS:-$(nproc)}"
log="$root/build-asan.log"
# Line tables only (-g1): reports keep their files and lines, and the build
# compiles a quarter faster than with full debug information.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBREVANTO_SANITIZE=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  > "$log" 2>&1 || { cat "$log"; exit 1; }
if ! cmake --build build-asan -j"$jobs" >> "$log" 2>&1; then
  grep -E 'error|Error' "$log" | head -n 60 || true
  tail -n 60 "$log"
  exit 1
fi
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$root/tools/lsan-qt.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd build-asan
ctest --output-on-failure -j"$jobs" "$@"

#!/usr/bin/env bash
# Installs what is missing, builds everything into build/ and runs the whole suite.
set -euo pipefail
cd "$(dirname "$0")"
./tools/setup.sh
echo "Running the test suite."
export QT_QPA_PLATFORM=offscreen
cd build
ctest --output-on-failure -j"$(nproc)" "$@"

#!/usr/bin/env bash
# Installs what is missing, builds the simulator into build/ and starts it.
set -euo pipefail
cd "$(dirname "$0")"
./tools/setup.sh brevanto modelrun
echo "Starting build/bin/brevanto $*"
exec build/bin/brevanto "$@"

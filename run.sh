#!/usr/bin/env bash
# Installs what is missing, builds into build/ and starts the simulator.
set -euo pipefail
cd "$(dirname "$0")"
./tools/setup.sh
if [ -x build/bin/brevanto ]; then
  exec build/bin/brevanto "$@"
fi
echo "The simulator program is not part of this build yet; the libraries and tests were built."

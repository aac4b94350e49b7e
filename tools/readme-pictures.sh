#!/usr/bin/env bash
# Copies the README's pictures from the end-to-end test's latest run into docs/.
set -euo pipefail
cd "$(dirname "$0")/.."
shots=build/screenshots
[ -f "$shots/readme-start-view.png" ] || { echo "run tst_endtoend first (./test.sh -R tst_endtoend)"; exit 1; }
for name in start-view main-view operator-menu; do
  cp "$shots/readme-$name.png" "docs/$name.png"
done
echo "docs/ updated from $shots"

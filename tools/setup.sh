#!/usr/bin/env bash
# Installs the Debian packages that are missing (only those), then configures
# and builds the project into build/. With target names as arguments only
# those targets (and what they need) are built; without, everything.
# The full build output goes to build.log; the terminal gets the progress.
set -euo pipefail
cd "$(dirname "$0")/.."
missing=()
while read -r pkg; do
  case "$pkg" in ''|'#'*) continue ;; esac
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done < tools/packages.txt
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing the missing Debian packages: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" > /dev/null
fi

if [ $# -gt 0 ]; then
  what="the simulator"
  targets=(--target "$@")
else
  what="the simulator and its tests"
  targets=()
fi
if [ ! -f build/CMakeCache.txt ]; then
  echo "Building $what into build/: the first build takes a few minutes (full log in build.log)."
else
  echo "Building $what into build/ (full log in build.log)."
fi

fail() {
  grep -E 'error|Error' build.log | head -n 60 || true
  echo "----- last lines of build.log -----"
  tail -n 60 build.log
  exit 1
}

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo > build.log 2>&1 || fail

# Show the build's own percentage: in place on a terminal, every tenth
# percent as a line of its own elsewhere (CI logs).
progress() {
  local last=-1 line pct
  while IFS= read -r line; do
    printf '%s\n' "$line" >> build.log
    case "$line" in
      '['*'%]'*) pct=${line#[}; pct=${pct%%%]*}; pct=${pct// /} ;;
      *) continue ;;
    esac
    [[ "$pct" =~ ^[0-9]+$ ]] || continue
    if [ -t 1 ]; then
      printf '\r  %3d%%' "$pct"
    elif [ $((pct / 10)) -gt $((last / 10)) ] || [ "$last" -lt 0 ]; then
      echo "  $pct%"
    fi
    last=$pct
  done
  [ -t 1 ] && printf '\r  done \n'
  return 0
}

set +e
cmake --build build -j"$(nproc)" "${targets[@]}" 2>&1 | progress
status=${PIPESTATUS[0]}
set -e
[ "$status" -eq 0 ] || fail

#!/usr/bin/env bash
# Sets up a Debian machine, builds everything with the sanitizers and runs the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup-debian.sh
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTL_SANITIZE=ON -DTL_WERROR=ON -DTL_BENCH=OFF
cmake --build build-test
# The window tests use a real display when there is one: start a virtual one.
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null 2>&1; then
  fifo=$(mktemp -u) && mkfifo "$fifo"
  Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1024x768x24 3>"$fifo" 2>/dev/null &
  xvfb_pid=$!
  trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
  if read -r display < "$fifo"; then
    export DISPLAY=":$display"
  fi
  rm -f "$fifo"
fi
# The fuzz targets are tests of this build (label fuzz): each replays its
# committed corpus and a fixed number of mutations of it. Coverage-guided
# runs with libFuzzer are tools/fuzz.sh's, on demand.
ctest --test-dir build-test --output-on-failure -j"$(nproc)"

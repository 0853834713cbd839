#!/usr/bin/env bash
# Sets up a Debian machine, builds everything with the sanitizers and runs the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup-debian.sh
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTL_SANITIZE=ON -DTL_WERROR=ON
cmake --build build-test
ctest --test-dir build-test --output-on-failure -j"$(nproc)"
# Coverage-guided fuzzing when clang is installed: every target in fuzz/ for
# 20 s after replaying its committed corpus (tools/fuzz.sh).
if command -v clang++ >/dev/null 2>&1; then
  bash tools/fuzz.sh --check 20
fi

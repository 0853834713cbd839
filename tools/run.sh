#!/usr/bin/env bash
# Sets up a Debian machine, builds the program and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup-debian.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTL_TESTS=OFF -DTL_BENCH=OFF
cmake --build build --target tallowin
exec build/tallowin "$@"

#!/bin/sh
# flycheck.sh PROGRAM: the terrain fly-over's test. Runs the fly-over with
# its checks in a scratch folder, which takes its screenshots; its exit code
# is the test's (77: no OpenGL, skipped).
set -u
if [ $# -ne 1 ]; then
  echo "usage: $0 PROGRAM" >&2
  exit 2
fi
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
"$1" terrain-fly --frames 24 --chunks 16 --check

#!/bin/sh
# recordreplay.sh PROGRAM RECORD GOLDEN: a sandbox tool's trace test. In a
# scratch folder, PROGRAM records its scripted run to RECORD, then replays
# the record and compares its trace with the golden file GOLDEN.
set -u
if [ $# -ne 3 ]; then
  echo "usage: $0 PROGRAM RECORD GOLDEN" >&2
  exit 2
fi
program=$1 record=$2 golden=$3
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
"$program" --record "$record" && "$program" "$record" --golden "$golden"

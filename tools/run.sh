#!/usr/bin/env bash
# Sets up a Debian machine, builds the program and runs it.
#
#   tools/run.sh [program options...]         the program against the test realm
#   tools/run.sh --real [program options...]  the program alone, against real servers
#
# By default the test realm's file server starts on 127.0.0.2 with the
# generated test content (the base set the program downloads first) and the
# program runs against it with the realm's settings; the servers stop when
# the program ends. A player who names servers (TALLOWIN_SETTINGS pointing at
# a settings file) gets the program alone against those. The program's
# archive is build/Zv.dat: delete it to download everything again.
set -euo pipefail
cd "$(dirname "$0")/.."
real=0
if [ "${1:-}" = "--real" ]; then
  real=1
  shift
fi
bash tools/setup-debian.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTL_TESTS=OFF -DTL_BENCH=OFF
if [ "$real" = 1 ] || [ -n "${TALLOWIN_SETTINGS:-}" ]; then
  cmake --build build --target tallowin
  exec build/tallowin "$@"
fi

cmake --build build --target tallowin tlpathlib content filesrv
realm=build/realm
mkdir -p "$realm"
# The test content: every file of the base set, fixed seeds, the same bytes
# every run.
if [ ! -f "$realm/content.dat" ]; then
  build/tools/content --out "$realm/content.dat" --manifest 0 --files 8192 --max-bytes 4096
fi
rm -f "$realm/filesrv.port"
build/tools/filesrv --content "$realm/content.dat" --address 127.0.0.2 --port 0 \
  --port-file "$realm/filesrv.port" > "$realm/filesrv.log" 2>&1 &
filesrv=$!
trap 'kill "$filesrv" 2>/dev/null || true; wait "$filesrv" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  [ -f "$realm/filesrv.port" ] && break
  kill -0 "$filesrv" 2>/dev/null || { cat "$realm/filesrv.log"; exit 1; }
  sleep 0.1
done
[ -f "$realm/filesrv.port" ] || { echo "the realm's file server did not start"; exit 1; }
cat > "$realm/settings.ini" <<SETTINGS
[Servers]
Domain=realm.test
Hosts=File1.realm.test=127.0.0.2
FilePort=$(cat "$realm/filesrv.port")
[Map]
PathLibrary=$PWD/build/libtlpathlib.so
SETTINGS
echo "test realm: file server on 127.0.0.2:$(cat "$realm/filesrv.port") (log: $realm/filesrv.log)"
TALLOWIN_SETTINGS="$PWD/$realm/settings.ini" build/tallowin "$@"

#!/usr/bin/env bash
# Sets up a Debian machine, builds the program and runs it.
#
#   tools/run.sh [program options...]         the program against the test realm
#   tools/run.sh --real [program options...]  the program alone, against real servers
#
# By default the whole test realm starts (tools/realmsrv/demo.conf): the file
# server on 127.0.0.2 with the generated test content (the base set the
# program downloads first, with the portal library this build made, the UI's
# fonts, English strings and placeholder art), the
# log-in server with the portal service on 127.0.0.3 and the game server on
# 127.0.0.4, all on one free port. The program then runs with the settings
# and the argument file the realm wrote into build/realm/ (its log is
# build/realm/realm.log) and shows its log-in page with the demo account
# demo@tallowin.test filled in; its password is in build/realm/accounts.realm,
# never on a command line, for the player to type. Ctrl+C or SIGTERM
# ends the program and the realm. A player who names servers
# (TALLOWIN_SETTINGS pointing at a settings file) gets the program alone
# against those. The program's archive is build/Zv.dat: delete it to
# download everything again. TALLOWIN_BUILD names another build folder than
# build/ (for a checkout whose build/ holds a test build). TALLOWIN_REALM
# names another realm configuration than tools/realmsrv/demo.conf (the map
# scenario: tools/realmsrv/map.conf).
set -euo pipefail
cd "$(dirname "$0")/.."
b="${TALLOWIN_BUILD:-build}"
real=0
if [ "${1:-}" = "--real" ]; then
  real=1
  shift
fi
bash tools/setup-debian.sh
cmake -S . -B "$b" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTL_TESTS=OFF -DTL_BENCH=OFF
if [ "$real" = 1 ] || [ -n "${TALLOWIN_SETTINGS:-}" ]; then
  cmake --build "$b" --target tallowin
  exec "$b"/tallowin "$@"
fi

cmake --build "$b" --target tallowin tlpathlib tlportal content fontbake realmsrv
realm="$b"/realm
mkdir -p "$realm"
# The test content: every file of the base set, fixed seeds, the same bytes
# every run, with the real files the program reads: the portal library, the
# UI's fonts, the English strings and the controls' placeholder art. Made
# again when the portal library or a tool that writes it changed.
# TALLOWIN_CJK=1 bakes the fonts' Hangul syllables and unified ideographs
# too (Noto Sans CJK): about 130 MB more to bake and download, which the
# English demo content does without.
content="$realm/content.dat"
cjk=()
[ "${TALLOWIN_CJK:-0}" = 1 ] && cjk=(--cjk)
if [ ! -f "$content" ] || [ "$b"/libtlportal.so -nt "$content" ] ||
   [ "$b"/tools/content -nt "$content" ] || [ "$b"/tools/fontbake -nt "$content" ] ||
   [ "${#cjk[@]}" != "$(cat "$realm/uifonts.cjk" 2>/dev/null || echo none)" ]; then
  rm -rf "$content" "$realm/uifonts"
  mkdir "$realm/uifonts"
  "$b"/tools/fontbake uifonts "$realm/uifonts" "${cjk[@]}"
  echo "${#cjk[@]}" > "$realm/uifonts.cjk"
  "$b"/tools/content --out "$content" --manifest 0 --files 8192 --max-bytes 4096 \
    --portal-library "$b"/libtlportal.so --strings --art --ui --world --map --sounds \
    --files-from "$realm/uifonts"
fi

realmsrv=
program=
stop() {
  trap - INT TERM EXIT
  for pid in $program $realmsrv; do
    kill -TERM "$pid" 2>/dev/null || true
  done
  for pid in $program $realmsrv; do
    wait "$pid" 2>/dev/null || true
  done
}
trap 'stop; exit 130' INT
trap 'stop; exit 143' TERM
trap stop EXIT

# The realm's defaults name its files under build/: another build folder gets
# a copy of the configuration as the realm reads it that names them under it.
config="${TALLOWIN_REALM:-tools/realmsrv/demo.conf}"
if [ "$b" != build ]; then
  "$b"/tools/realmsrv --config "$config" --print | sed "s#= build/#= $b/#" \
    > "$realm/$(basename "$config")"
  config="$realm/$(basename "$config")"
fi
# The realm's output and log are the owner's alone.
(umask 077; : > "$realm/realmsrv.out"); chmod 600 "$realm/realmsrv.out"
"$b"/tools/realmsrv --config "$config" --out "$realm" \
  > "$realm/realmsrv.out" 2>&1 &
realmsrv=$!
for _ in $(seq 600); do
  [ -f "$realm/realm.port" ] && break
  kill -0 "$realmsrv" 2>/dev/null || { cat "$realm/realmsrv.out"; exit 1; }
  sleep 0.1
done
[ -f "$realm/realm.port" ] || { echo "the test realm did not start"; exit 1; }
echo "test realm: file 127.0.0.2, log-in 127.0.0.3, game 127.0.0.4 on port" \
  "$(cat "$realm/realm.port") (log: $realm/realm.log)"
echo "log in as demo@tallowin.test with the password of $realm/accounts.realm" \
  "(its \"password = \" line)"

# The program reads both files by absolute paths (a build folder named by an
# absolute TALLOWIN_BUILD stays as it is).
case "$realm" in /*) here="$realm" ;; *) here="$PWD/$realm" ;; esac
TALLOWIN_SETTINGS="$here/settings.ini" "$b"/tallowin "@$here/options.txt" "$@" &
program=$!
status=0
wait "$program" || status=$?
program=
exit "$status"

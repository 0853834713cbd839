#!/usr/bin/env bash
# Makes the content that the tests and the sessions of a build folder share,
# once per build folder (the test command's fixtures run it; a second run
# finds it made):
#
#   shared.sh BUILD uifonts   the UI's font files (fontbake uifonts) in
#                             BUILD/shared/uifonts/, then BUILD/shared/uifonts.made
#   shared.sh BUILD realm     the run command's realm content, as the session
#                             runner makes it, in BUILD/sessions/content/content.dat
#                             (the runner finds it made), from those fonts
#
# Each is made again when a tool it comes from is newer, under a lock, since
# tests that need it may start side by side.
set -euo pipefail
build=$(cd "$1" && pwd)
what=$2

# newer OUTPUT INPUTS...: whether OUTPUT exists and is newer than every input.
newer() {
  local out=$1 f
  shift
  [ -e "$out" ] || return 1
  for f in "$@"; do
    [ "$f" -ot "$out" ] || return 1
  done
}

case "$what" in
  uifonts)
    dir=$build/shared
    mkdir -p "$dir"
    exec 9>"$dir/uifonts.lock"
    flock 9
    stamp=$dir/uifonts.made
    if ! newer "$stamp" "$build/tools/fontbake"; then
      rm -rf "$dir/uifonts"
      mkdir "$dir/uifonts"
      "$build/tools/fontbake" uifonts "$dir/uifonts"
      touch "$stamp"
    fi
    ;;
  realm)
    "$0" "$build" uifonts >/dev/null
    dir=$build/sessions/content
    mkdir -p "$dir"
    # The session runner's lock and file: it uses the content when it is
    # newer than the portal library, content and fontbake.
    exec 9>"$dir/lock"
    flock 9
    out=$dir/content.dat
    if ! newer "$out" "$build/libtlportal.so" "$build/tools/content" "$build/tools/fontbake"; then
      "$build/tools/content" --out "$out.part" --manifest 0 --files 64 --max-bytes 4096 \
        --portal-library "$build/libtlportal.so" --strings --art --ui --world --map --sounds \
        --files-from "$build/shared/uifonts"
      mv "$out.part" "$out"
    fi
    ;;
  *)
    sed -n '2,13p' "$0" >&2
    exit 2
    ;;
esac

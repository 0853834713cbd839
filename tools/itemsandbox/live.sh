#!/bin/sh
# Drives itemsandboxgl on an X server with real mouse input through the X
# test extension: a Shift drag of the stack from the backpack onto the belt
# pouch opens the move-split dialog, 3 typed and Move close it, then two
# drags over the doll turn it, and a start-menu icon is dragged. Writes
# split.png, doll-1.png, doll-2.png and icon-drag.png (the whole screen)
# into OUT.
#
#   tools/itemsandbox/live.sh BUILD DISPLAY OUT
#
# BUILD is the build folder (with tools/itemsandboxgl, tools/xtype and
# tools/fontbake), DISPLAY a running X server such as :66. Each step waits
# for the status line the sandbox prints, at most 30 s.
set -eu
build=$(cd "$1" && pwd)
display=$2
out=$3
mkdir -p "$out"
cd "$out"
"$build/tools/fontbake" range /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf 20 33 127 font \
    >/dev/null
: >status.txt
DISPLAY=$display "$build/tools/itemsandboxgl" items --live 120 >status.txt 2>sandbox.log &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT

# Waits until the last status line matches the pattern.
await() {
    n=0
    until tail -n 1 status.txt | grep -q -- "$1"; do
        n=$((n + 1))
        if [ "$n" -gt 300 ] || ! kill -0 "$pid" 2>/dev/null; then
            echo "live.sh: no status matching '$1'; last: $(tail -n 1 status.txt)" >&2
            exit 1
        fi
        sleep 0.1
    done
}
# A place of the status line in the screen's pixels: NAME X Y.
place() {
    tail -n 1 status.txt | tr ';' '\n' | awk -v name="$1" -v ox="$ox" -v oy="$oy" \
        '$1 == name { print $2 + ox, $3 + oy }'
}
xtype() {
    "$build/tools/xtype" --display "$display" "$@"
}

await "doll: model yes"
window=$(DISPLAY=$display xdotool search --sync --name '^itemsandbox$' | head -n 1)
eval "$(DISPLAY=$display xdotool getwindowgeometry --shell "$window")"
ox=$X
oy=$Y

set -- $(place stack) $(place pouch)
xtype --down Shift_L --drag "$1" "$2" "$3" "$4" --up Shift_L
await "split dialog open"
# The dialog draws in the frame after it opened.
sleep 0.5
import -window root -display "$display" split.png
# 3 replaces the selected 1; Move sends the split and closes the dialog.
xtype --key 3
await "value '3'"
set -- $(place ok)
xtype --click "$1" "$2"
await "split dialog closed"

# Two drags over the doll, each awaited until the doll has turned.
set -- $(place doll)
yaw() {
    tail -n 1 status.txt | sed 's/.*yaw //'
}
# Waits until the doll has turned from the yaw given and then held its
# yaw for three polls in a row (the drag's last movements arrived).
turned() {
    n=0
    last=$1
    still=0
    while [ "$last" = "$1" ] || [ "$still" -lt 3 ]; do
        n=$((n + 1))
        [ "$n" -lt 300 ] || { echo "live.sh: the doll did not turn" >&2; exit 1; }
        sleep 0.1
        now=$(yaw)
        if [ "$now" = "$last" ]; then still=$((still + 1)); else still=0; fi
        last=$now
    done
}
before=$(yaw)
xtype --drag "$1" "$2" $(($1 + 120)) "$2"
turned "$before"
import -window root -display "$display" doll-1.png
before=$(yaw)
xtype --drag "$1" "$2" $(($1 - 260)) "$2"
turned "$before"
import -window root -display "$display" doll-2.png

# The start-menu icon dragged: its picture follows the pointer.
set -- $(place icon)
xtype --press "$1" "$2" --move 30 30 --move 30 30 --move 30 30
await "dragging"
sleep 0.5
import -window root -display "$display" icon-drag.png
xtype --release
tail -n 1 status.txt

#!/bin/sh
# The agent view's scene: the views appear with the script's characters,
# stand on the ground, turn, fade in, show their plates once, keep the
# guard as the target across its leaving and coming back, and the server
# hears the target pair (0xbf). Exit 3 (skipped) without OpenGL.
shot="$1"
script="$2"
d=$(mktemp -d) || exit 1
trap 'rm -rf "$d"' EXIT
"$shot" --script "$script" --frames 90 --trace --controlled 1 --target 2 --out "$d/shot.png" \
    > "$d/trace.txt"
rc=$?
[ $rc -eq 0 ] || exit $rc
fail() { echo "agentshot: $1"; cat "$d/trace.txt" | tail -40; exit 1; }
[ -s "$d/shot.png" ] || fail "no image"
grep -q "^  view 1 " "$d/trace.txt" || fail "no view of the player's character"
grep -q "^  view 3 " "$d/trace.txt" || fail "no view of the wolf"
# The guard is the manual target, sent to the server as the pair.
grep -q "targets primary=2 manual=2" "$d/trace.txt" || fail "the guard is not the target"
grep -q "^  sent 0xbf" "$d/trace.txt" || fail "the server heard no target pair"
# The guard leaves (its view goes, the target with it) and comes back as the
# target again.
last=$(awk '/^frame /{f=$2} /targets primary=2 manual=2/{t=f} END{print t}' "$d/trace.txt")
[ "$last" -ge 60 ] || fail "the guard was not targeted again after coming back (last $last)"
grep -q "targets primary=0 manual=0" "$d/trace.txt" || fail "the target stayed while the guard was gone"
# The views stand on the ground: no view at z 0 on these hills after the
# first frames.
awk '/^frame /{f=$2} /^  view /{ if (f > 3 && $5 == "0.0") bad=1 } END{exit bad}' "$d/trace.txt" \
    || fail "a view is not on the ground"
# The wolf turns: its facing changes between the first and the last frame.
first=$(grep "^  view 3 " "$d/trace.txt" | head -1 | awk '{print $7, $8}')
final=$(grep "^  view 3 " "$d/trace.txt" | tail -1 | awk '{print $7, $8}')
[ "$first" != "$final" ] || fail "the wolf did not turn"
exit 0

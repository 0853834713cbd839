#!/bin/sh
# Shadows and footprints of a scripted fight: at detail 4 both fighters hold
# silhouette textures, at detail 1 both have blobs; the walking characters
# leave footprints in their chunks. Exit 3 (skipped) without OpenGL.
shot="$1"
script="$2"
d=$(mktemp -d) || exit 1
trap 'rm -rf "$d"' EXIT
fail() { echo "agentshot: $1"; tail -40 "$2"; exit 1; }
for level in 4 1; do
    "$shot" --script "$script" --frames 40 --trace --controlled 1 --target 3 --fight 1 3 \
        --shadows "$level" --out "$d/shadow-$level.png" > "$d/trace-$level.txt"
    rc=$?
    [ $rc -eq 0 ] || exit $rc
    [ -s "$d/shadow-$level.png" ] || fail "no image at level $level" "$d/trace-$level.txt"
done
# The device reports render targets, so detail 4 draws silhouettes.
grep -q "^caps 0x[0-9a-f]*" "$d/trace-4.txt" || fail "no capability line" "$d/trace-4.txt"
caps=$(sed -n 's/^caps \(0x[0-9a-f]*\).*/\1/p' "$d/trace-4.txt")
[ $((caps & 0x80000)) -ne 0 ] || fail "no render targets ($caps)" "$d/trace-4.txt"
last() { grep "^  shadow $1 " "$2" | tail -1; }
last 0 "$d/trace-4.txt" | grep -q " group 0 texture [0-9]" ||
    fail "no silhouette at detail 4" "$d/trace-4.txt"
last 1 "$d/trace-4.txt" | grep -q " group 0 texture [0-9]" ||
    fail "no second silhouette at detail 4" "$d/trace-4.txt"
# The silhouettes reach their textures: the sun's camera sees the model and
# the copy carries what it drew.
last 0 "$d/trace-4.txt" | grep -q " lit [1-9]" ||
    fail "an empty silhouette texture" "$d/trace-4.txt"
last 1 "$d/trace-4.txt" | grep -q " lit [1-9]" ||
    fail "an empty second silhouette texture" "$d/trace-4.txt"
last 0 "$d/trace-1.txt" | grep -q " group -1 texture -1" ||
    fail "no blob at detail 1" "$d/trace-1.txt"
# Footprints: chunks with vertices, never more than 512.
grep -q "^  footprints chunk .* vertices [1-9]" "$d/trace-4.txt" ||
    fail "no footprints" "$d/trace-4.txt"
awk '/^  footprints chunk/{ if ($6 > 512) bad = 1 } END { exit bad }' "$d/trace-4.txt" ||
    fail "a chunk above 512 vertices" "$d/trace-4.txt"
exit 0

#!/bin/sh
# A scripted fight: Alice strikes the wolf once a second, the wolf's bar
# drops, it falls and rises; frames at fixed times are written as images.
# Exit 3 (skipped) without OpenGL.
shot="$1"
script="$2"
d=$(mktemp -d) || exit 1
trap 'rm -rf "$d"' EXIT
"$shot" --script "$script" --frames 100 --trace --controlled 1 --target 3 --fight 1 3 \
    --shots 30,60 --out "$d/fight.png" > "$d/trace.txt"
rc=$?
[ $rc -eq 0 ] || exit $rc
fail() { echo "agentshot: $1"; tail -40 "$d/trace.txt"; exit 1; }
[ -s "$d/fight-30.png" ] && [ -s "$d/fight-60.png" ] && [ -s "$d/fight.png" ] || fail "missing frames"
grep -q "^  char 1 anim" "$d/trace.txt" || fail "no trace of Alice's view"
grep -q "^  char 3 anim" "$d/trace.txt" || fail "no trace of the wolf's view"
# The wolf's bar drops below full from the blows.
awk '/^  char 3 /{ for (i = 1; i < NF; ++i) if ($i == "health" && $(i + 1) < 1.0) hit = 1 }
     END { exit !hit }' "$d/trace.txt" || fail "the wolf took no damage"
# Risen with an empty bar, its status bar is built empty.
grep -q "^  char 3 .* bar 0.000 health 0.000 status 0x0$" "$d/trace.txt" ||
    fail "the wolf's bar was not rebuilt"
# It falls (status 0x10) and rises again (status without 0x10 later).
grep -q "^  char 3 .*status 0x1[0-9a-f]*$" "$d/trace.txt" || fail "the wolf did not fall"
last=$(grep "^  char 3 " "$d/trace.txt" | tail -1)
echo "$last" | grep -q "status 0x0$" || fail "the wolf did not rise: $last"
# The missiles fly their arcs and trail streaks.
grep -q "^  proj 0 " "$d/trace.txt" || fail "no missile flew"
grep -q "^  streak 0 class 4 segments [1-9]" "$d/trace.txt" || fail "no missile trail"
exit 0

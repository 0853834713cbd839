#!/usr/bin/env bash
# The test build's fuzz driver against a target with a planted fault
# (fuzzreplay_test.cpp): the mutations reach the fault from a seed that does
# not show it, the run fails naming a reproducer, and the reproducer alone
# fails the same way; without a fault, a run passes and does the same work
# again from the same seed.
#   fuzzreplay_test.sh BINARY
set -uo pipefail
binary=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/seeds"
printf 'seed' >"$work/seeds/a"
printf '\x01\x02\x03\x04\x05\x06' >"$work/seeds/b"
failed=0
fail() {
  echo "FAILED: $*"
  failed=1
}

# fault, what its report says, extra flags.
cases=(
  "check|==FUZZ CHECK FAILED==|"
  "assert|==FUZZ Assertion FAILED==|"
  "overread|heap-buffer-overflow|"
  "overflow|runtime error: signed integer overflow|"
  "leak|LeakSanitizer: detected memory leaks|"
  "hang|ran over its time limit|-timeout=1"
  "oom|out of memory|-malloc_limit_mb=64"
)
for c in "${cases[@]}"; do
  IFS='|' read -r fault report flags <<<"$c"
  out=$work/$fault.log
  # shellcheck disable=SC2086
  FUZZREPLAY_FAULT=$fault "$binary" -mutations=20000 -seed=1 -artifact_prefix="$work/run-$fault/" \
    $flags "$work/seeds" >"$out" 2>&1
  rc=$?
  [ $rc -ne 0 ] || { fail "$fault: the run passed"; continue; }
  grep -q -- "$report" "$out" || fail "$fault: no \"$report\" in its report"
  repro=$(sed -n 's/^==FUZZ REPLAY== reproducer: //p' "$out" | head -n 1)
  if [ ! -f "$repro" ]; then
    fail "$fault: no reproducer named"
    sed 's/^/  /' "$out" | tail -n 20
    continue
  fi
  case "$repro" in "$work/run-$fault/"*) ;; *) fail "$fault: reproducer $repro outside the prefix" ;; esac
  [ "$(head -c 1 "$repro" | od -An -tx1 | tr -d ' ')" = f7 ] || fail "$fault: $repro is not the input with the fault"
  grep -q "replay: .*$repro" "$out" || fail "$fault: no replay command"
  # shellcheck disable=SC2086
  FUZZREPLAY_FAULT=$fault "$binary" $flags "$repro" >"$out.replay" 2>&1 && fail "$fault: the reproducer passes"
  grep -q -- "$report" "$out.replay" || fail "$fault: the reproducer fails otherwise"
done

# No fault: passes, and the same seed runs the same inputs.
run() { "$binary" -mutations=3000 "$@" "$work/seeds" 2>&1 | sed -n 's/^fuzz: ok: .*digest //p'; }
first=$(run -seed=1)
[ -n "$first" ] || fail "a run without fault did not pass"
[ "$(run -seed=1)" = "$first" ] || fail "the same seed ran other inputs"
[ "$(run -seed=2)" != "$first" ] || fail "another seed ran the same inputs"

# A dictionary it cannot read is refused with the line.
printf '"ok"\nname = "also ok"\nbad\n' >"$work/bad.dict"
"$binary" -dict="$work/bad.dict" "$work/seeds" >"$work/dict.log" 2>&1 && fail "a bad dictionary was taken"
grep -q 'bad.dict: line 3' "$work/dict.log" || fail "the bad dictionary's line is not named"
exit $failed

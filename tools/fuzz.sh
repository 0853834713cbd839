#!/usr/bin/env bash
# Builds and runs the libFuzzer targets of fuzz/ (clang with its libFuzzer
# runtime; the build goes to build-fuzz/).
#
#   tools/fuzz.sh TARGET [SECONDS] [libFuzzer arguments...]
#       a longer run of one target (default 600 s) for developers; new
#       inputs go to build-fuzz/fuzz-run/TARGET/corpus, findings next to it
#   tools/fuzz.sh --check [SECONDS]
#       every target SECONDS (default 20) in parallel within the core count,
#       after replaying its committed corpus (the test command replays the
#       corpora in the test build instead: ctest -L fuzz, fuzz/README.md);
#       fails on any crash, leak, sanitizer report, time-out or round-trip
#       mismatch, printing the reproducer and the command that replays it;
#       the runs start from a fixed seed (TL_FUZZ_SEED, default 1), so that
#       a finding on another machine is found again here by running as long
#   tools/fuzz.sh --list
#
# The build runs CMAKE_BUILD_PARALLEL_LEVEL jobs when that is set, else one
# per core.
# TL_FUZZ_STRICT=1 lifts the guards that keep the targets away from faults
# known and tracked elsewhere (see fuzz/README.md).
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=$root/build-fuzz
runs=$build/fuzz-run
targets=(img cmp archive mp3 riff bitstream profile cmd event mat shader msg text font map model fcdep fcsrv idlist composite
         summaryrecord templatecode itemname compositecheck cinscript gamemsg chat)

# Arguments a target always gets.
target_args() {
  case "$1" in
    archive) echo "--fix-crc" ;;
  esac
}

configure_and_build() {
  if ! command -v clang++ >/dev/null 2>&1; then
    echo "fuzz: clang++ not found" >&2
    return 1
  fi
  if [ ! -f "$build/build.ninja" ]; then
    CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE= \
      -DTL_FUZZ=ON -DTL_TESTS=OFF -DTL_BENCH=OFF >/dev/null || return 1
  fi
  local t names=()
  for t in "$@"; do names+=("fuzz_$t"); done
  cmake --build "$build" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target "${names[@]}"
}

# run TARGET SECONDS [args...]: one libFuzzer run over a fresh working corpus
# and the committed seeds; the log is $runs/TARGET/log.
run_one() {
  local t=$1 seconds=$2
  shift 2
  local dir=$runs/$t
  mkdir -p "$dir/corpus"
  rm -f "$dir"/crash-* "$dir"/leak-* "$dir"/timeout-* "$dir"/oom-* "$dir"/slow-unit-*
  local dict=()
  [ -f "$root/fuzz/dict/$t.dict" ] && dict=(-dict="$root/fuzz/dict/$t.dict")
  # shellcheck disable=SC2046
  "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 \
    -print_final_stats=1 -artifact_prefix="$dir/" "${dict[@]}" $(target_args "$t") "$@" \
    "$dir/corpus" "$root/fuzz/corpus/$t" >"$dir/log" 2>&1
}

report_failure() {
  local t=$1 dir=$runs/$1
  echo "fuzz: FAILED: $t"
  grep -E "ERROR|FUZZ .*FAILED|runtime error|SUMMARY" "$dir/log" | head -n 8 | sed 's/^/  /'
  local found=0 f
  for f in "$dir"/crash-* "$dir"/leak-* "$dir"/timeout-* "$dir"/oom-*; do
    [ -e "$f" ] || continue
    found=1
    echo "  reproducer: $f"
    local strict=""
    [ -n "${TL_FUZZ_STRICT:-}" ] && strict="TL_FUZZ_STRICT=$TL_FUZZ_STRICT "
    echo "  replay:     $strict$build/fuzz/fuzz_$t $(target_args "$t") $f"
  done
  [ $found = 1 ] || echo "  no reproducer written; see $dir/log"
}

check() {
  local seconds=${1:-20}
  configure_and_build "${targets[@]}" || return 1
  local jobs
  jobs=$(nproc)
  local t running=0
  for t in "${targets[@]}"; do
    if [ "$running" -ge "$jobs" ]; then
      wait -n
      running=$((running - 1))
    fi
    # A fresh working corpus: the run replays the committed one, then fuzzes.
    rm -rf "$runs/$t"
    mkdir -p "$runs/$t"
    (
      run_one "$t" "$seconds" -seed="${TL_FUZZ_SEED:-1}"
      echo $? >"$runs/$t/rc"
    ) &
    running=$((running + 1))
  done
  wait
  local failed=0
  for t in "${targets[@]}"; do
    if [ "$(cat "$runs/$t/rc" 2>/dev/null)" = 0 ]; then
      echo "fuzz: ok: $t: $(grep -E '#[0-9]+[[:space:]]+DONE' "$runs/$t/log" | tail -n 1 | sed 's/ lim:.*//')"
    else
      report_failure "$t"
      failed=1
    fi
  done
  return $failed
}

case "${1:-}" in
  --check)
    check "${2:-20}"
    ;;
  --list)
    printf '%s\n' "${targets[@]}"
    ;;
  "" | -h | --help)
    sed -n '2,21p' "$0"
    ;;
  *)
    t=$1
    seconds=${2:-600}
    shift
    [ $# -gt 0 ] && shift
    configure_and_build "$t" || exit 1
    if run_one "$t" "$seconds" "$@"; then
      grep -E '#[0-9]+[[:space:]]+DONE|stat::' "$runs/$t/log"
    else
      report_failure "$t"
      exit 1
    fi
    ;;
esac

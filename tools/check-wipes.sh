#!/bin/sh
# The release build keeps the wipes of secrets: compiles the functions that
# clear a password, a key or a code with release optimisation and checks
# in their disassembly that each still calls the wipe (MemWipe). A plain
# memset of a buffer nobody reads again is removed by the optimiser; this
# catches a wipe written that way.
#
#   tools/check-wipes.sh [COMPILER]    (from the repository's folder)
set -eu
cxx="${1:-c++}"
src="$(cd "$(dirname "$0")/.." && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail=0
# file: function (as objdump -C names it)
check() {
  obj="$tmp/$(basename "$1" .cpp).o"
  [ -f "$obj" ] || "$cxx" -std=c++20 -O2 -DNDEBUG -I"$src" -c "$src/$1" -o "$obj"
  # With the relocations: calls out of the object name their target.
  body="$(objdump -dr --no-show-raw-insn -C "$obj" |
          awk -v f="$2" '$0 ~ "^[0-9a-f]+ <" f "\\(" { on = 1; next } on && /^$/ { exit } on')"
  if [ -z "$body" ]; then
    echo "check-wipes: $2 not found in $1"; fail=1
  elif ! printf '%s\n' "$body" | grep -q 'MemWipe'; then
    echo "check-wipes: $2 ($1) wipes nothing in the release build"; fail=1
  fi
}
check net/msg/msgutil.cpp PasswordHashCompute
check base/crypt/bignum.cpp BignumDestroy
exit $fail

#!/usr/bin/env bash
# The Windows programs keep what Windows hardens a program with: its image may be placed
# anywhere (DYNAMIC_BASE) across the whole 64-bit space (HIGH_ENTROPY_VA), and its data never
# runs as code (NX_COMPAT). Read from each executable's PE header with objdump.
#   pe_hardening_test.sh <objdump> <program.exe>...
set -euo pipefail
objdump=$1
shift
failed=0
for program in "$@"; do
  header=$("$objdump" -p "$program")
  flags=$(grep -A8 '^DllCharacteristics' <<<"$header" | grep -oE 'HIGH_ENTROPY_VA|DYNAMIC_BASE|NX_COMPAT' |
    sort -u | tr '\n' ' ' || true)
  echo "$(basename "$program"): $(grep '^DllCharacteristics' <<<"$header") $flags"
  for flag in DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT; do
    grep -qw "$flag" <<<"$flags" || { echo "FAIL: $(basename "$program") lacks $flag"; failed=1; }
  done
done
[ "$failed" -eq 0 ] || exit 1
echo "every program keeps ASLR and DEP"

#!/bin/sh
# Rebuilds the word/mnemonic tables of the ARM decoder tests from the
# instruction lists in this folder. Needs arm-none-eabi-as and objdump
# (binutils-multiarch); the tables are committed so the tests need neither.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for list in "$here"/*_rows.s; do
  name=$(basename "$list" .s)
  arm-none-eabi-as -march=armv8-a -o "$work/$name.o" "$list"
  # word, then objdump's mnemonic (its text up to the first tab)
  objdump -d "$work/$name.o" |
    awk -F'\t' '/^ *[0-9a-f]+:\t[0-9a-f]+ \t/ { w=$2; sub(/ +$/, "", w); m=$3; sub(/ .*/, "", m); print w, m }' \
    > "$here/$name.txt"
done

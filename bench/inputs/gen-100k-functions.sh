#!/usr/bin/env bash
# Builds the ELF reader benchmark's input once: 100k small C functions,
# gcc -O0 without debugging information.
#   bench/inputs/gen-100k-functions.sh OUTDIR    -> OUTDIR/gen-100k.elf
# Run by the benchmark when the file is missing; never by the tests.
set -euo pipefail
out="${1:?usage: gen-100k-functions.sh OUTDIR}"
target="$out/gen-100k.elf"
[ -f "$target" ] && exit 0
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for ((i = 0; i < 100000; ++i)); do echo "int f$i(int x) { return x + $i; }"; done > "$work/gen.c"
echo 'int main(void) { return f0(0); }' >> "$work/gen.c"
gcc -O0 -o "$work/gen-100k.elf" "$work/gen.c"
mv "$work/gen-100k.elf" "$target"

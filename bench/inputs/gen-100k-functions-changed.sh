#!/usr/bin/env bash
# The second build of the list view benchmark: the program of
# gen-100k-functions.sh with every 100th function changed.
#   bench/inputs/gen-100k-functions-changed.sh OUTDIR -> OUTDIR/gen-100k-changed.elf
# Run by the benchmark when the file is missing; never by the tests.
set -euo pipefail
out="${1:?usage: gen-100k-functions-changed.sh OUTDIR}"
target="$out/gen-100k-changed.elf"
[ -f "$target" ] && exit 0
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for ((i = 0; i < 100000; ++i)); do
  if ((i % 100 == 0)); then echo "int f$i(int x) { return x * 3 + $i; }"; else echo "int f$i(int x) { return x + $i; }"; fi
done > "$work/gen.c"
echo 'int main(void) { return f0(0); }' >> "$work/gen.c"
gcc -O0 -o "$work/gen-100k-changed.elf" "$work/gen.c"
mv "$work/gen-100k-changed.elf" "$target"

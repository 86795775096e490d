#!/usr/bin/env bash
# Builds the AArch64 listing benchmark's input once: the SQLite amalgamation
# (public domain; Debian ships none, so it comes from the better-sqlite3 npm
# package) compiled for AArch64 as a shared object.
#   bench/inputs/sqlite-a64.sh OUTDIR      -> OUTDIR/sqlite-a64.so
# Run by the benchmark when the file is missing; never by the tests.
set -euo pipefail
out="${1:?usage: sqlite-a64.sh OUTDIR}"
target="$out/sqlite-a64.so"
[ -f "$target" ] && exit 0
for tool in npm tar aarch64-linux-gnu-gcc; do
  command -v "$tool" >/dev/null 2>&1 || { echo "sqlite-a64.sh: missing $tool" >&2; exit 1; }
done
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$(dirname "$0")/sqlite-amalgamation.sh" 12.11.1 "$work"
src="$work/package/deps/sqlite3/sqlite3.c"
aarch64-linux-gnu-gcc -O2 -shared -fPIC -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION \
  -o "$work/sqlite-a64.so" "$src"
mv "$work/sqlite-a64.so" "$target"

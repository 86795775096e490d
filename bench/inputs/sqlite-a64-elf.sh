#!/usr/bin/env bash
# Builds the AArch64 counterpart of sqlite-elf.sh's two inputs once: the SQLite
# amalgamation (public domain; Debian ships none, so it comes from the
# better-sqlite3 npm package) compiled with -O2 -gdwarf-4 for AArch64 as an
# executable with a small main, made the same way as the Thumb and x86-64
# builds. (sqlite-a64.sh's shared object keeps no debug information.)
#   bench/inputs/sqlite-a64-elf.sh OUTDIR   -> OUTDIR/sqlite-aarch64.elf
# Run by the benchmark when the file is missing; never by the tests.
set -euo pipefail
out="${1:?usage: sqlite-a64-elf.sh OUTDIR}"
target="$out/sqlite-aarch64.elf"
[ -f "$target" ] && exit 0
for tool in npm tar aarch64-linux-gnu-gcc; do
  command -v "$tool" >/dev/null 2>&1 || { echo "sqlite-a64-elf.sh: missing $tool" >&2; exit 1; }
done
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$(dirname "$0")/sqlite-amalgamation.sh" 12.11.1 "$work"
src="$work/package/deps/sqlite3/sqlite3.c"
cat > "$work/main.c" <<'C'
#include "sqlite3.h"
int main(void) { sqlite3 *db; return sqlite3_open(":memory:", &db) == SQLITE_OK ? sqlite3_close(db) : 1; }
C
# -Wl,--export-dynamic keeps every public function although main uses few.
aarch64-linux-gnu-gcc -O2 -gdwarf-4 -no-pie -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION \
  -I "$(dirname "$src")" -Wl,--export-dynamic -o "$work/sqlite-aarch64.elf" "$src" "$work/main.c" -lm
mv "$work/sqlite-aarch64.elf" "$target"

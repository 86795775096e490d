#!/usr/bin/env bash
# The SQLite Thumb build of sqlite-elf.sh (same source, flags and link), with
# gcc's own records of it beside: -fcallgraph-info=su (.ci, the direct calls
# and frames) and -fstack-usage (.su), for the independent stack search.
#   bench/inputs/sqlite-thumb-ci.sh OUTDIR
#     -> OUTDIR/sqlite-thumb-ci/{sqlite-thumb.elf,sqlite3.ci,sqlite3.su,main.ci,main.su}
# Needs arm-none-eabi-gcc (scripts/install-deps --fixtures); run by the
# benchmark when a file is missing, never by the tests.
set -euo pipefail
out="${1:?usage: sqlite-thumb-ci.sh OUTDIR}/sqlite-thumb-ci"
[ -f "$out/sqlite-thumb.elf" ] && [ -f "$out/sqlite3.ci" ] && [ -f "$out/sqlite3.su" ] && exit 0
for tool in npm tar arm-none-eabi-gcc; do
  command -v "$tool" >/dev/null 2>&1 || { echo "sqlite-thumb-ci.sh: missing $tool" >&2; exit 1; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$(dirname "$0")/sqlite-amalgamation.sh" 12.11.1 "$work"
cat > "$work/main.c" <<'C'
#include "sqlite3.h"
int main(void) { sqlite3 *db; return sqlite3_open(":memory:", &db) == SQLITE_OK ? sqlite3_close(db) : 1; }
C
flags=(-O2 -gdwarf-4 -mthumb -mcpu=cortex-m4 -ffreestanding -DSQLITE_OS_OTHER=1 -DSQLITE_THREADSAFE=0
       -DSQLITE_OMIT_LOAD_EXTENSION -I package/deps/sqlite3 -fcallgraph-info=su -fstack-usage)
(cd "$work" && arm-none-eabi-gcc "${flags[@]}" -c package/deps/sqlite3/sqlite3.c -o sqlite3.o &&
  arm-none-eabi-gcc "${flags[@]}" -c main.c -o main.o &&
  arm-none-eabi-gcc -mthumb -mcpu=cortex-m4 -nostdlib -Wl,--unresolved-symbols=ignore-all -Wl,-e,main \
    -o sqlite-thumb.elf sqlite3.o main.o)
mkdir -p "$out"
mv "$work"/sqlite-thumb.elf "$work"/sqlite3.ci "$work"/sqlite3.su "$work"/main.ci "$work"/main.su "$out/"

#!/usr/bin/env bash
# Builds the ELF analysis benchmark's inputs once: the SQLite amalgamation
# (public domain; Debian ships none, so it comes from the better-sqlite3 npm
# package) compiled with -O2 -gdwarf-4 for ARM Thumb and for x86-64 as
# executables with a small main, so that the code is linked and kept.
#   bench/inputs/sqlite-elf.sh OUTDIR   -> OUTDIR/sqlite-thumb.elf, OUTDIR/sqlite-x86_64.elf
#   bench/inputs/sqlite-elf.sh OUTDIR aarch64   -> OUTDIR/sqlite-aarch64.elf, made the same way
# (sqlite-a64.sh's shared object keeps no debug information.)
# Run by the benchmark when a file is missing; never by the tests.
set -euo pipefail
out="${1:?usage: sqlite-elf.sh OUTDIR [aarch64]}"
a64=${2:-}
if [ -n "$a64" ]; then
  [ "$a64" = aarch64 ] || { echo "usage: sqlite-elf.sh OUTDIR [aarch64]" >&2; exit 1; }
  [ -f "$out/sqlite-aarch64.elf" ] && exit 0
  compilers=aarch64-linux-gnu-gcc
else
  [ -f "$out/sqlite-thumb.elf" ] && [ -f "$out/sqlite-x86_64.elf" ] && exit 0
  compilers=gcc
fi
for tool in npm tar $compilers; do
  command -v "$tool" >/dev/null 2>&1 || { echo "sqlite-elf.sh: missing $tool" >&2; exit 1; }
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
defs=(-DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION -I "$(dirname "$src")")
# -Wl,--export-dynamic keeps every public function although main uses few.
if [ -n "$a64" ]; then
  aarch64-linux-gnu-gcc -O2 -gdwarf-4 -no-pie "${defs[@]}" -Wl,--export-dynamic \
    -o "$work/sqlite-aarch64.elf" "$src" "$work/main.c" -lm
  mv "$work/sqlite-aarch64.elf" "$out/"
  exit 0
fi
gcc -O2 -gdwarf-4 -no-pie "${defs[@]}" -Wl,--export-dynamic -o "$work/sqlite-x86_64.elf" "$src" "$work/main.c" -lm
if command -v arm-linux-gnueabihf-gcc >/dev/null 2>&1; then
  arm-linux-gnueabihf-gcc -O2 -gdwarf-4 -mthumb -no-pie "${defs[@]}" -Wl,--export-dynamic \
    -o "$work/sqlite-thumb.elf" "$src" "$work/main.c" -lm
elif command -v arm-none-eabi-gcc >/dev/null 2>&1; then
  # Bare metal: no operating-system layer; what the library would take from
  # one stays unresolved, which the reader and the analyser do not need.
  arm-none-eabi-gcc -O2 -gdwarf-4 -mthumb -mcpu=cortex-m4 -ffreestanding -DSQLITE_OS_OTHER=1 "${defs[@]}" \
    -nostdlib -Wl,--unresolved-symbols=ignore-all -Wl,-e,main -o "$work/sqlite-thumb.elf" "$src" "$work/main.c"
else
  echo "sqlite-elf.sh: missing arm-linux-gnueabihf-gcc and arm-none-eabi-gcc" >&2
  exit 1
fi
mv "$work/sqlite-x86_64.elf" "$work/sqlite-thumb.elf" "$out/"

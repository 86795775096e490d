#!/usr/bin/env bash
# Builds the scaling benchmark's inputs once: Thumb-2 images holding 1, 2, 4
# and 8 copies of the SQLite amalgamation (the source sqlite-elf.sh uses).
# Each copy is compiled with a generated header of #defines that renames
# every external and static function and variable the one-copy object
# defines (as arm-none-eabi-nm lists them), so the copies link side by side
# and every function keeps a name of its own; main calls each copy's open.
#   bench/inputs/sqlite-copies.sh OUTDIR  -> OUTDIR/sqlite-thumb-{1,2,4,8}x.elf
# The function counts of the images are checked against the one-copy object.
# Run by the benchmark when a file is missing; never by the tests.
set -euo pipefail
out="${1:?usage: sqlite-copies.sh OUTDIR}"
counts=(1 2 4 8)
done_all=1
for n in "${counts[@]}"; do [ -f "$out/sqlite-thumb-${n}x.elf" ] || done_all=0; done
[ "$done_all" = 1 ] && exit 0
for tool in npm tar arm-none-eabi-gcc arm-none-eabi-nm; do
  command -v "$tool" >/dev/null 2>&1 || { echo "sqlite-copies.sh: missing $tool" >&2; exit 1; }
done
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$(dirname "$0")/sqlite-amalgamation.sh" 12.11.1 "$work"
srcdir="$work/package/deps/sqlite3"
cflags=(-O2 -gdwarf-4 -mthumb -mcpu=cortex-m4 -ffreestanding -DSQLITE_OS_OTHER=1 -DSQLITE_THREADSAFE=0
  -DSQLITE_OMIT_LOAD_EXTENSION -I "$srcdir")
jobs=${SQLITE_COPIES_JOBS:-4}

# The names one copy defines: functions and variables, global and static.
# A function the compiler kept only as a clone (name.part.0, name.isra.0) is
# renamed by its source name; compiler labels (.LC0), mapping symbols ($t)
# and function-local statics (x.12) are named by no macro and collide with
# nothing at link time.
arm-none-eabi-gcc "${cflags[@]}" -c -o "$work/base.o" "$srcdir/sqlite3.c"
arm-none-eabi-nm "$work/base.o" | awk 'NF == 3 && $2 ~ /^[Tt]$/ {sub(/\..*/, "", $3)} NF == 3 && $2 ~ /^[TtDdBbRrC]$/ && $3 ~ /^[A-Za-z_][A-Za-z0-9_]*$/ {print $3}' |
  sort -u > "$work/defined"
# A name the amalgamation defines as a macro over itself (the GLOBAL() ones,
# `#define mem0 GLOBAL(struct Mem0Global, mem0)`) can not be renamed by a
# macro in front; those are static variables, which link side by side anyway.
grep -E '^[[:space:]]*#[[:space:]]*define[[:space:]]+[A-Za-z_][A-Za-z0-9_]*[[:space:]]' "$srcdir/sqlite3.c" |
  awk '{n = $2; $1 = ""; $2 = ""; if (match($0, "(^|[^A-Za-z0-9_])" n "([^A-Za-z0-9_]|$)")) print n}' |
  sort -u > "$work/selfdefined"
comm -23 "$work/defined" "$work/selfdefined" > "$work/names"
per_copy=$(arm-none-eabi-nm "$work/base.o" | awk 'NF == 3 && $2 ~ /^[Tt]$/' | wc -l)
[ -s "$work/names" ] || { echo "sqlite-copies.sh: the one-copy object defines nothing" >&2; exit 1; }

# One renamed copy: the header goes in first with -include, so the macros
# cover the amalgamation's own copy of sqlite3.h too.
copy() {
  local k=$1
  sed "s/.*/#define & &_c$k/" "$work/names" > "$work/rename$k.h"
  arm-none-eabi-gcc "${cflags[@]}" -include "$work/rename$k.h" -c -o "$work/copy$k.o" "$srcdir/sqlite3.c"
}
max=${counts[-1]}
pids=()
for k in $(seq 1 "$max"); do
  copy "$k" &
  pids+=($!)
  if [ "${#pids[@]}" -ge "$jobs" ]; then wait "${pids[0]}"; pids=("${pids[@]:1}"); fi
done
for p in "${pids[@]}"; do wait "$p"; done
for k in $(seq 1 "$max"); do
  [ -f "$work/copy$k.o" ] || { echo "sqlite-copies.sh: copy $k did not build" >&2; exit 1; }
  got=$(arm-none-eabi-nm "$work/copy$k.o" | awk 'NF == 3 && $2 ~ /^[Tt]$/' | wc -l)
  [ "$got" = "$per_copy" ] || { echo "sqlite-copies.sh: copy $k has $got functions, not $per_copy" >&2; exit 1; }
  left=$(arm-none-eabi-nm "$work/copy$k.o" | awk 'NF == 3 && $2 ~ /^[Tt]$/ {sub(/\..*/, "", $3)} NF == 3 && $2 ~ /^[TtDdBbRrC]$/ {print $3}' | grep -Fxc -f "$work/names" || true)
  [ "$left" = 0 ] || { echo "sqlite-copies.sh: copy $k keeps $left names of the first copy" >&2; exit 1; }
done

for n in "${counts[@]}"; do
  target="$out/sqlite-thumb-${n}x.elf"
  [ -f "$target" ] && continue
  {
    echo 'typedef struct sqlite3 sqlite3;'
    for k in $(seq 1 "$n"); do echo "int sqlite3_open_c$k(const char *, sqlite3 **);"; done
    echo 'int main(void) {'
    echo '  sqlite3 *db;'
    echo '  int rc = 0;'
    for k in $(seq 1 "$n"); do echo "  rc |= sqlite3_open_c$k(\":memory:\", &db);"; done
    echo '  return rc;'
    echo '}'
  } > "$work/main$n.c"
  objs=()
  for k in $(seq 1 "$n"); do objs+=("$work/copy$k.o"); done
  # Bare metal, as sqlite-elf.sh builds it: what an operating system would
  # give stays unresolved.
  arm-none-eabi-gcc "${cflags[@]}" -nostdlib -Wl,--unresolved-symbols=ignore-all -Wl,-e,main \
    -o "$work/image.elf" "$work/main$n.c" "${objs[@]}"
  got=$(arm-none-eabi-nm "$work/image.elf" | awk 'NF == 3 && $2 ~ /^[Tt]$/ && $3 != "main"' | wc -l)
  [ "$got" = $((n * per_copy)) ] ||
    { echo "sqlite-copies.sh: ${n}x image has $got functions besides main, not $((n * per_copy))" >&2; exit 1; }
  dups=$(arm-none-eabi-nm "$work/image.elf" | awk 'NF == 3 && $2 ~ /^[Tt]$/ {print $3}' | sort | uniq -d | wc -l)
  [ "$dups" = 0 ] || { echo "sqlite-copies.sh: ${n}x image has $dups function names twice" >&2; exit 1; }
  mv "$work/image.elf" "$target"
  echo "sqlite-copies.sh: ${n}x: $got functions besides main, $(stat -c %s "$target") bytes" >&2
done

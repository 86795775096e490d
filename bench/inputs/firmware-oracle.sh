#!/usr/bin/env bash
# Builds real -O2 -gdwarf-4 programs with gcc's own records beside them
# (-fstack-usage .su, -fcallgraph-info=su .ci), for checking calls, stack
# chains and recursions against the compiler by hand or in benchmarks:
#   sqlite-thumb  the SQLite amalgamation, Cortex-M4 Thumb-2, bare metal
#   sqlite-a64    the same for AArch64 (Linux, static libc calls unresolved)
#   zlib-thumb    zlib (from Debian's binutils-source) with its test/example.c
#                 as main, Cortex-M4, linked with Debian's newlib (DWARF 5)
# Each in abs/ (sources named by absolute paths) and rel/ (relative paths
# with -fdebug-prefix-map, as reproducible builds do): the same code.
#   bench/inputs/firmware-oracle.sh OUTDIR [sqlite-thumb|sqlite-a64|zlib-thumb ...]
# -> OUTDIR/NAME/{abs,rel}/NAME.elf, *.su, *.ci and OUTDIR/NAME/READY
# Never run by the tests.
set -euo pipefail
out="${1:?usage: firmware-oracle.sh OUTDIR [NAME ...]}"
shift
names=("$@")
[ ${#names[@]} -gt 0 ] || names=(sqlite-thumb sqlite-a64 zlib-thumb)
here="$(cd "$(dirname "$0")" && pwd)"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

records=(-fstack-usage -fcallgraph-info=su)
thumb=(-O2 -gdwarf-4 -mthumb -mcpu=cortex-m4 -mfloat-abi=soft "${records[@]}")

sqlite_src() {
  [ -f "$work/sqlite/package/deps/sqlite3/sqlite3.c" ] && return 0
  "$here/sqlite-amalgamation.sh" 12.11.1 "$work/sqlite"
}

zlib_src() {
  [ -d "$work/zlib-src" ] && return 0
  local tarball
  tarball=$(ls /usr/src/binutils/binutils-*.tar.xz 2>/dev/null | head -n 1)
  [ -n "$tarball" ] || { echo "firmware-oracle.sh: no /usr/src/binutils/binutils-*.tar.xz (binutils-source)" >&2; exit 1; }
  mkdir -p "$work/zx"
  tar -xJf "$tarball" -C "$work/zx" --wildcards '*/zlib/*.[ch]'
  mv "$work/zx"/binutils-*/zlib "$work/zlib-src"
}

# build NAME VARIANT: compiles in a fresh source folder so that abs/ and rel/
# see the same files under different names.
build() {
  local name="$1" variant="$2" dest="$out/$1/$2" src cc objs=() f
  # The sources stay beside the records, where the debug information names them.
  src="$dest/src"
  rm -rf "$dest"
  mkdir -p "$src"
  case "$name" in
    sqlite-*)
      sqlite_src
      cp "$work/sqlite/package/deps/sqlite3/sqlite3.c" "$work/sqlite/package/deps/sqlite3/sqlite3.h" "$src/"
      cat > "$src/main.c" <<'C'
#include "sqlite3.h"
int main(void) { sqlite3 *db; return sqlite3_open(":memory:", &db) == SQLITE_OK ? sqlite3_close(db) : 1; }
C
      files=(sqlite3.c main.c) ;;
    zlib-thumb)
      zlib_src
      cp "$work/zlib-src"/*.c "$work/zlib-src"/*.h "$src/"
      cp "$work/zlib-src/test/example.c" "$src/example.c"
      rm -f "$src/minigzip.c"
      files=()
      for f in "$src"/*.c; do files+=("$(basename "$f")"); done ;;
  esac
  local flags=()
  case "$name" in
    sqlite-thumb) cc=arm-none-eabi-gcc
      flags=("${thumb[@]}" -ffreestanding -DSQLITE_OS_OTHER=1 -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION) ;;
    sqlite-a64) cc=aarch64-linux-gnu-gcc
      flags=(-O2 -gdwarf-4 "${records[@]}" -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION) ;;
    zlib-thumb) cc=arm-none-eabi-gcc
      flags=("${thumb[@]}" -DHAVE_UNISTD_H=0 -w) ;;
  esac
  command -v "$cc" >/dev/null 2>&1 || { echo "firmware-oracle.sh: missing $cc (scripts/install-deps --fixtures)" >&2; exit 1; }
  for f in "${files[@]}"; do
    if [ "$variant" = abs ]; then
      (cd "$dest" && "$cc" "${flags[@]}" -I "$src" -c "$src/$f" -o "$dest/${f%.c}.o")
    else
      (cd "$src" && "$cc" "${flags[@]}" -fdebug-prefix-map="$src"=. -I . -c "$f" -o "$dest/${f%.c}.o")
    fi
    objs+=("$dest/${f%.c}.o")
  done
  case "$name" in
    sqlite-thumb) "$cc" -mthumb -mcpu=cortex-m4 -nostdlib -Wl,--unresolved-symbols=ignore-all -Wl,-e,main \
                    -o "$dest/$name.elf" "${objs[@]}" ;;
    sqlite-a64) "$cc" -no-pie -Wl,--export-dynamic -o "$dest/$name.elf" "${objs[@]}" -lm ;;
    zlib-thumb) "$cc" -mthumb -mcpu=cortex-m4 -mfloat-abi=soft --specs=nosys.specs -o "$dest/$name.elf" "${objs[@]}" ;;
  esac
  rm -f "${objs[@]}"
  return 0
}

for name in "${names[@]}"; do
  case "$name" in sqlite-thumb|sqlite-a64|zlib-thumb) ;; *) echo "firmware-oracle.sh: unknown $name" >&2; exit 2 ;; esac
  [ -f "$out/$name/READY" ] && continue
  rm -rf "$out/$name"
  build "$name" abs
  build "$name" rel
  touch "$out/$name/READY"
done

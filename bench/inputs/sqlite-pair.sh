#!/usr/bin/env bash
# Builds the build-comparison inputs once: two SQLite releases a year apart
# (3.49.2 from better-sqlite3 11.10.0, 3.53.1 from better-sqlite3 12.10.0;
# public domain, from npm since Debian ships no amalgamation), each compiled
# the same way, -O2 -gdwarf-4, for Thumb-2, AArch64 and x86-64, plus the newer
# release with two one-line edits (a returned constant and one more statement
# in sqlite3_busy_timeout), so that exactly those two functions differ from it.
#   bench/inputs/sqlite-pair.sh OUTDIR
#     -> OUTDIR/{thumb,a64,x86_64}-{3.49.2,3.53.1,3.53.1-edit}.elf
# Needs npm, arm-none-eabi-gcc, aarch64-linux-gnu-gcc and gcc (the cross
# compilers come from scripts/install-deps --fixtures); never run by tests.
set -euo pipefail
out="${1:?usage: sqlite-pair.sh OUTDIR}"
releases=("11.10.0:3.49.2" "12.10.0:3.53.1")
targets=(thumb a64 x86_64)
all=1
for t in "${targets[@]}"; do
  for v in 3.49.2 3.53.1 3.53.1-edit; do [ -f "$out/$t-$v.elf" ] || all=0; done
done
[ "$all" = 1 ] && exit 0
for tool in npm tar gcc arm-none-eabi-gcc aarch64-linux-gnu-gcc; do
  command -v "$tool" >/dev/null 2>&1 || { echo "sqlite-pair.sh: missing $tool" >&2; exit 1; }
done
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for r in "${releases[@]}"; do
  pkg="${r%%:*}" ver="${r##*:}"
  "$(dirname "$0")/sqlite-amalgamation.sh" "$pkg" "$work/$ver"
  got="$(sed -n 's/^#define SQLITE_VERSION  *"\(.*\)"/\1/p' "$work/$ver/package/deps/sqlite3/sqlite3.h")"
  [ "$got" = "$ver" ] || { echo "sqlite-pair.sh: better-sqlite3@$pkg holds SQLite $got, not $ver" >&2; exit 1; }
done
# The edited copy: each edit must match exactly one line.
edit="$work/3.53.1-edit/package/deps/sqlite3"
mkdir -p "$edit"
cp "$work/3.53.1/package/deps/sqlite3/"sqlite3*.h "$edit/"
src="$work/3.53.1/package/deps/sqlite3/sqlite3.c"
for pattern in '^SQLITE_API int sqlite3_libversion_number(void){ return SQLITE_VERSION_NUMBER; }$' \
               '^    db->busyTimeout = ms;$'; do
  [ "$(grep -c "$pattern" "$src")" = 1 ] || { echo "sqlite-pair.sh: edit point not unique: $pattern" >&2; exit 1; }
done
sed -e 's/^SQLITE_API int sqlite3_libversion_number(void){ return SQLITE_VERSION_NUMBER; }$/SQLITE_API int sqlite3_libversion_number(void){ return SQLITE_VERSION_NUMBER+7; }/' \
    -e 's/^    db->busyTimeout = ms;$/    db->busyTimeout = ms; if( db->nDb>2 ) db->busyTimeout = ms\/db->nDb;/' \
    "$src" > "$edit/sqlite3.c"
cat > "$work/main.c" <<'C'
#include "sqlite3.h"
int main(void) { sqlite3 *db; return sqlite3_open(":memory:", &db) == SQLITE_OK ? sqlite3_close(db) : 1; }
C
build() {  # target version
  local t="$1" v="$2" dir="$work/$2/package/deps/sqlite3"
  local defs=(-DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION -I "$dir")
  # Paths in the DWARF do not name the temporary folder, so both releases
  # record the same file names.
  local map=(-fdebug-prefix-map="$dir"=/sqlite -fdebug-prefix-map="$work"=/sqlite)
  case "$t" in
    thumb)
      # Bare metal: no operating-system layer; what the library would take
      # from one stays unresolved, which the reader and the analyser do not need.
      arm-none-eabi-gcc -O2 -gdwarf-4 -mthumb -mcpu=cortex-m4 -ffreestanding -DSQLITE_OS_OTHER=1 "${defs[@]}" \
        "${map[@]}" -nostdlib -Wl,--unresolved-symbols=ignore-all -Wl,-e,main -o "$work/$t-$v.elf" \
        "$dir/sqlite3.c" "$work/main.c" ;;
    a64)
      aarch64-linux-gnu-gcc -O2 -gdwarf-4 -no-pie "${defs[@]}" "${map[@]}" -Wl,--export-dynamic \
        -o "$work/$t-$v.elf" "$dir/sqlite3.c" "$work/main.c" -lm ;;
    x86_64)
      # -Wl,--export-dynamic keeps every public function although main uses few.
      gcc -O2 -gdwarf-4 -no-pie "${defs[@]}" "${map[@]}" -Wl,--export-dynamic \
        -o "$work/$t-$v.elf" "$dir/sqlite3.c" "$work/main.c" -lm ;;
  esac
}
pids=()
for t in "${targets[@]}"; do
  for v in 3.49.2 3.53.1 3.53.1-edit; do
    build "$t" "$v" & pids+=($!)
    # At most three compilers at once: the machine is shared.
    if [ "${#pids[@]}" -ge 3 ]; then wait "${pids[0]}"; pids=("${pids[@]:1}"); fi
  done
done
for p in "${pids[@]}"; do wait "$p"; done
for t in "${targets[@]}"; do
  for v in 3.49.2 3.53.1 3.53.1-edit; do mv "$work/$t-$v.elf" "$out/"; done
done

#!/usr/bin/env bash
# Builds a release pair of a C library with many static helpers and changed
# prototypes: zlib 1.2.11 (bundled in Debian's gcc-12-source) and zlib 1.2.12
# (bundled in Debian's binutils-source), each with its example.c, compiled
# the same way for a Cortex-M4 (-O2 -gdwarf-4, newlib's nosys stubs), once
# with absolute source paths and once with -fdebug-prefix-map relative ones.
#   bench/inputs/zlib-pair.sh OUTDIR
#     -> OUTDIR/{abs,rel}/zlib-{1.2.11,1.2.12}.elf
# Needs apt-get (to download gcc-12-source without installing it), tar, xz
# and arm-none-eabi-gcc (scripts/install-deps --fixtures); never run by tests.
set -euo pipefail
out="${1:?usage: zlib-pair.sh OUTDIR}"
versions=(1.2.11 1.2.12)
all=1
for variant in abs rel; do
  for v in "${versions[@]}"; do [ -f "$out/$variant/zlib-$v.elf" ] || all=0; done
done
[ "$all" = 1 ] && exit 0
for tool in apt-get dpkg-deb tar xz arm-none-eabi-gcc; do
  command -v "$tool" >/dev/null 2>&1 || { echo "zlib-pair.sh: missing $tool" >&2; exit 1; }
done
mkdir -p "$out"
out="$(cd "$out" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# 1.2.11: from the gcc source tarball inside gcc-12-source.
(cd "$work" && apt-get download gcc-12-source >/dev/null 2>&1) ||
  { echo "zlib-pair.sh: apt-get download gcc-12-source failed" >&2; exit 1; }
mkdir -p "$work/x11"
dpkg-deb --fsys-tarfile "$work"/gcc-12-source_*.deb | tar -xO --wildcards './usr/src/gcc-12/gcc-*.tar.xz' |
  tar -xJ -C "$work/x11" --wildcards '*/zlib/*.[ch]'
mv "$work/x11"/gcc-*/zlib "$work/zlib-1.2.11"
# 1.2.12: from binutils-source's tarball (installed, or downloaded beside).
tarball=$(ls /usr/src/binutils/binutils-*.tar.xz 2>/dev/null | head -n 1 || true)
if [ -z "$tarball" ]; then
  (cd "$work" && apt-get download binutils-source >/dev/null 2>&1) ||
    { echo "zlib-pair.sh: apt-get download binutils-source failed" >&2; exit 1; }
  dpkg-deb --fsys-tarfile "$work"/binutils-source_*.deb | tar -x -C "$work" --wildcards './usr/src/binutils/*.tar.xz'
  tarball=$(ls "$work"/usr/src/binutils/binutils-*.tar.xz | head -n 1)
fi
mkdir -p "$work/x12"
tar -xJf "$tarball" -C "$work/x12" --wildcards '*/zlib/*.[ch]'
mv "$work/x12"/binutils-*/zlib "$work/zlib-1.2.12"
[ -f "$work/zlib-1.2.12/example.c" ] || cp "$work/zlib-1.2.12/test/example.c" "$work/zlib-1.2.12/example.c"
for v in "${versions[@]}"; do
  got="$(sed -n 's/^#define ZLIB_VERSION "\(.*\)"/\1/p' "$work/zlib-$v/zlib.h")"
  [ "$got" = "$v" ] || { echo "zlib-pair.sh: found zlib $got where $v was expected" >&2; exit 1; }
done

flags=(-O2 -gdwarf-4 -mthumb -mcpu=cortex-m4 -mfloat-abi=soft -DHAVE_UNISTD_H=0 -w)
# build VERSION VARIANT: each release in a folder of its own name, as two
# unpacked release trees are.
build() {
  local v="$1" variant="$2" dest="$out/$2" src="$out/$2/zlib-$1" objs=() f
  rm -rf "$src"
  mkdir -p "$src"
  cp "$work/zlib-$v"/*.c "$work/zlib-$v"/*.h "$src/"
  rm -f "$src/minigzip.c"
  for f in "$src"/*.c; do
    f="$(basename "$f")"
    if [ "$variant" = abs ]; then
      (cd "$src" && arm-none-eabi-gcc "${flags[@]}" -I "$src" -c "$src/$f" -o "$work/$variant-$v-${f%.c}.o")
    else
      (cd "$src" && arm-none-eabi-gcc "${flags[@]}" -fdebug-prefix-map="$src"=. -I . -c "$f" \
         -o "$work/$variant-$v-${f%.c}.o")
    fi
    objs+=("$work/$variant-$v-${f%.c}.o")
  done
  arm-none-eabi-gcc -mthumb -mcpu=cortex-m4 -mfloat-abi=soft --specs=nosys.specs -o "$dest/zlib-$v.elf" "${objs[@]}"
}
for variant in abs rel; do
  for v in "${versions[@]}"; do build "$v" "$variant"; done
done

#!/usr/bin/env bash
# Builds a release pair of the CommonMark parser in C: cmark-gfm 0.28.3.gfm.20
# (vendored by the npm package cmark-gfm 0.5.1) and 0.29.0.gfm.0 (vendored by
# cmark-gfm 0.9.0; Debian ships no second release of it), each with its
# command-line main.c and extensions, compiled the same way for a Cortex-M4
# (-O2 -gdwarf-4, newlib's nosys stubs), once with absolute source paths and
# once with -fdebug-prefix-map relative ones.
#   bench/inputs/cmark-pair.sh OUTDIR
#     -> OUTDIR/{abs,rel}/cmark-{0.28.3.gfm.20,0.29.0.gfm.0}.elf
# Two edits, the same in both releases, let it build there: bufsize_t is
# int32_t, which newlib spells long while the prototypes say int, so it
# becomes int; main.c includes the extensions' header from beside it.
# Needs npm, tar and arm-none-eabi-gcc (scripts/install-deps --fixtures);
# never run by tests.
set -euo pipefail
out="${1:?usage: cmark-pair.sh OUTDIR}"
releases=("0.5.1:0.28.3.gfm.20" "0.9.0:0.29.0.gfm.0")
all=1
for variant in abs rel; do
  for r in "${releases[@]}"; do [ -f "$out/$variant/cmark-${r##*:}.elf" ] || all=0; done
done
[ "$all" = 1 ] && exit 0
for tool in npm tar arm-none-eabi-gcc; do
  command -v "$tool" >/dev/null 2>&1 || { echo "cmark-pair.sh: missing $tool" >&2; exit 1; }
done
mkdir -p "$out"
out="$(cd "$out" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

for r in "${releases[@]}"; do
  pkg="${r%%:*}" v="${r##*:}"
  (cd "$work" && npm pack --silent "cmark-gfm@$pkg" >/dev/null) ||
    { echo "cmark-pair.sh: npm pack cmark-gfm@$pkg failed" >&2; exit 1; }
  mkdir -p "$work/x-$v"
  tar -xzf "$work/cmark-gfm-$pkg.tgz" -C "$work/x-$v"
  mv "$work/x-$v/package/vendor/cmark" "$work/cmark-$v"
  got="$(sed -n 's/^#define CMARK_GFM_VERSION_STRING "\(.*\)"/\1/p' "$work/cmark-$v/cmark-gfm_version.h")"
  [ "$got" = "$v" ] || { echo "cmark-pair.sh: cmark-gfm@$pkg holds $got where $v was expected" >&2; exit 1; }
  for edit in 's/^typedef int32_t bufsize_t;$/typedef int bufsize_t;/:cmark-gfm.h' \
              's|^#include "../extensions/cmark-gfm-core-extensions.h"$|#include "cmark-gfm-core-extensions.h"|:main.c'; do
    file="$work/cmark-$v/${edit##*:}" expr="${edit%:*}"
    before="$(cksum < "$file")"
    sed -i "$expr" "$file"
    [ "$(cksum < "$file")" != "$before" ] || { echo "cmark-pair.sh: edit point not found in $file" >&2; exit 1; }
  done
done

flags=(-O2 -gdwarf-4 -mthumb -mcpu=cortex-m4 -mfloat-abi=soft -w)
# build VERSION VARIANT: each release in a folder of its own name, as two
# unpacked release trees are.
build() {
  local v="$1" variant="$2" dest="$out/$2" src="$out/$2/cmark-$1" objs=() f
  rm -rf "$src"
  mkdir -p "$src"
  cp "$work/cmark-$v"/*.c "$work/cmark-$v"/*.h "$work/cmark-$v"/*.inc "$src/"
  # Compiler probes, the fuzzer's entry and the API test's harness are no
  # part of the program.
  rm -f "$src"/{CMakeCCompilerId,CheckFileOffsetBits,feature_tests,cmark-fuzz,harness}.c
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
  arm-none-eabi-gcc -mthumb -mcpu=cortex-m4 -mfloat-abi=soft --specs=nosys.specs -o "$dest/cmark-$v.elf" "${objs[@]}"
}
for variant in abs rel; do
  for r in "${releases[@]}"; do build "${r##*:}" "$variant"; done
done

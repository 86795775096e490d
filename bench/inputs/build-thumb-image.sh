#!/usr/bin/env bash
# Builds the ARM decoder benchmark's input once: the single-file C libraries
# of Debian's libstb-dev compiled as Thumb-2 for a Cortex-M4 and linked into
# one image (about 260 KB of code).
#   bench/inputs/build-thumb-image.sh OUTDIR      -> OUTDIR/thumb-image.elf
# Run by the benchmark when the file is missing; never by the tests.
set -euo pipefail
out="${1:?usage: build-thumb-image.sh OUTDIR}"
target="$out/thumb-image.elf"
[ -f "$target" ] && exit 0
command -v arm-none-eabi-gcc >/dev/null 2>&1 || { echo "build-thumb-image.sh: missing arm-none-eabi-gcc" >&2; exit 1; }
stb=/usr/include/stb
[ -f "$stb/stb_image.h" ] || { echo "build-thumb-image.sh: missing $stb (libstb-dev)" >&2; exit 1; }
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# header:implementation macro, one translation unit each
libs="stb_image:STB_IMAGE_IMPLEMENTATION stb_image_write:STB_IMAGE_WRITE_IMPLEMENTATION
stb_truetype:STB_TRUETYPE_IMPLEMENTATION stb_rect_pack:STB_RECT_PACK_IMPLEMENTATION
stb_image_resize:STB_IMAGE_RESIZE_IMPLEMENTATION stb_sprintf:STB_SPRINTF_IMPLEMENTATION
stb_ds:STB_DS_IMPLEMENTATION stb_dxt:STB_DXT_IMPLEMENTATION stb_perlin:STB_PERLIN_IMPLEMENTATION
stb_c_lexer:STB_C_LEXER_IMPLEMENTATION stb_vorbis: stb_voxel_render:STB_VOXEL_RENDER_IMPLEMENTATION"
# The cross compiler does not search the host's /usr/include; give it the
# stb folder alone so no host C header is picked up.
mkdir -p "$work/inc"
ln -s "$stb" "$work/inc/stb"
objs=()
for entry in $libs; do
  name="${entry%%:*}"; macro="${entry#*:}"
  [ -f "$stb/$name.h" ] || [ -f "$stb/$name.c" ] || { echo "build-thumb-image.sh: no $name in $stb" >&2; exit 1; }
  src="$work/$name.c"
  case "$name" in
    stb_vorbis) if [ -f "$stb/stb_vorbis.c" ]; then echo "#include <stb/stb_vorbis.c>"; else echo "#include <stb/stb_vorbis.h>"; fi > "$src" ;;
    stb_voxel_render) printf '#define STBVOX_CONFIG_MODE 0\n#define %s\n#include <stb/%s.h>\n' "$macro" "$name" > "$src" ;;
    stb_truetype) printf '#include <stb/stb_rect_pack.h>\n#define %s\n#include <stb/%s.h>\n' "$macro" "$name" > "$src" ;;
    *) printf '#define %s\n#include <stb/%s.h>\n' "$macro" "$name" > "$src" ;;
  esac
  arm-none-eabi-gcc -O2 -mthumb -mcpu=cortex-m4 -mfloat-abi=soft -DSTBI_NO_THREAD_LOCALS -isystem "$work/inc" -w -c -o "$work/$name.o" "$src"
  objs+=("$work/$name.o")
done
echo 'int main(void) { return 0; }' > "$work/main.c"
arm-none-eabi-gcc -O2 -mthumb -mcpu=cortex-m4 -mfloat-abi=soft --specs=nosys.specs -o "$work/thumb-image.elf" \
  "$work/main.c" "${objs[@]}" -lm
mv "$work/thumb-image.elf" "$target"

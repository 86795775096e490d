#!/bin/sh
# Rebuilds the word/mnemonic tables of the ARM decoder tests from the
# instruction lists in this folder. Needs arm-none-eabi-as and objdump
# (binutils-multiarch); the tables are committed so the tests need neither.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for list in "$here"/*_rows.s; do
  name=$(basename "$list" .s)
  arm-none-eabi-as -march=armv8-a -o "$work/$name.o" "$list"
  # word, then objdump's mnemonic (its text up to the first tab)
  objdump -d "$work/$name.o" |
    awk -F'\t' '/^ *[0-9a-f]+:\t[0-9a-f]+ \t/ { w=$2; sub(/ +$/, "", w); m=$3; sub(/ .*/, "", m); print w, m }' \
    > "$here/$name.txt"
done

# Whole images of the project's C fixture sources in ARM state: every
# instruction line of the ARM mapping regions as address, word (instruction
# byte order, also in BE-8) and objdump's mnemonic; data lines are left out.
src=$(cd "$here/../../../../tests/fixtures/src" && pwd)
image() {
  name=$1; shift
  arm-none-eabi-gcc -O2 -marm -mfloat-abi=soft -ffreestanding -nostdlib -Wl,-e,main "$@" \
    "$src/calls.c" "$src/data.c" "$src/main.c" "$src/rt.c" -o "$work/$name.elf"
  objdump -d "$work/$name.elf" |
    awk -F'\t' '/^ *[0-9a-f]+:\t[0-9a-f]+ \t/ {
      a=$1; sub(/^ */, "", a); sub(/:$/, "", a); w=$2; sub(/ +$/, "", w); m=$3; sub(/ .*/, "", m)
      if (length(w) == 8 && m !~ /^\./) print a, w, m }' > "$here/image_$name.txt"
}
image armv5te -march=armv5te
image armv7a -march=armv7-a
image armv7a_be8 -march=armv7-a -mbig-endian -Wl,--be8

# Thumb instruction lists: word (one halfword, or both halfwords joined) and
# objdump's mnemonic; the architecture of each list by its name.
thumb_list() {
  name=$1; shift
  arm-none-eabi-as "$@" -o "$work/$name.o" "$here/$name.s"
  objdump -d "$work/$name.o" |
    awk -F'\t' '/^ *[0-9a-f]+:\t[0-9a-f]+ +([0-9a-f]+ +)?\t/ { w=$2; gsub(/ /, "", w); m=$3; sub(/ .*/, "", m); print w, m }' \
    > "$here/${name}_rows.txt"
}
thumb_list thumb16 -march=armv8-a+crc
thumb_list thumb32 -march=armv8-a+crc
thumb_list thumb32_a -march=armv8-a+crc
thumb_list thumb32_m -march=armv8-m.main
thumb_list thumb16_v6m -march=armv6-m

# Whole Thumb images of the fixture sources: address, word (halfwords joined,
# first halfword first, also in BE-8) and objdump's mnemonic of code lines.
thumb_image() {
  name=$1; shift
  arm-none-eabi-gcc -O2 -mthumb -mfloat-abi=soft -ffreestanding -nostdlib -Wl,-e,main "$@" \
    "$src/calls.c" "$src/data.c" "$src/main.c" "$src/rt.c" -o "$work/$name.elf"
  objdump -d "$work/$name.elf" |
    awk -F'\t' '/^ *[0-9a-f]+:\t[0-9a-f]+ +([0-9a-f]+ +)?\t/ {
      a=$1; sub(/^ */, "", a); sub(/:$/, "", a); w=$2; sub(/ +$/, "", w); m=$3; sub(/ .*/, "", m)
      if ((length(w) == 4 || (length(w) == 9 && substr(w, 5, 1) == " ")) && m !~ /^\./) { gsub(/ /, "", w); print a, w, m } }' \
    > "$here/image_$name.txt"
}
thumb_image thumb_m0 -mcpu=cortex-m0
thumb_image thumb_m4 -mcpu=cortex-m4
thumb_image thumb_m3_be8 -mcpu=cortex-m3 -mbig-endian -Wl,--be8

# The committed Thumb fixtures (cortex-m4) in the same form.
fixtures=$(cd "$here/../../../../tests/fixtures/arm" && pwd)
for elf in thumb-newlib-c-O2 thumb-be-c-O2; do
  objdump -d "$fixtures/$elf.elf" |
    awk -F'\t' '/^ *[0-9a-f]+:\t[0-9a-f]+ +([0-9a-f]+ +)?\t/ {
      a=$1; sub(/^ */, "", a); sub(/:$/, "", a); w=$2; sub(/ +$/, "", w); m=$3; sub(/ .*/, "", m)
      if ((length(w) == 4 || (length(w) == 9 && substr(w, 5, 1) == " ")) && m !~ /^\./) { gsub(/ /, "", w); print a, w, m } }' \
    > "$here/image_$elf.txt"
done

# Coprocessor, VFP and Advanced SIMD words (.inst lists) in ARM and Thumb
# state: word and objdump's mnemonic.
arm-none-eabi-as -o "$work/ext_a32.o" "$here/ext_a32.s"
objdump -d "$work/ext_a32.o" |
  awk -F'\t' '/^ *[0-9a-f]+:\t[0-9a-f]+ \t/ { w=$2; sub(/ +$/, "", w); m=$3; sub(/ .*/, "", m); print w, m }' \
  > "$here/ext_a32_rows.txt"
thumb_list ext_thumb -march=armv8.1-a -mfpu=crypto-neon-fp-armv8

# Floating-point and vector images: the float fixture with the C fixture
# sources, Thumb for Cortex-M4 with single-precision VFP, ARM with NEON.
ext_image() {
  name=$1; shift
  arm-none-eabi-gcc -ffreestanding -nostdlib -Wl,-e,main "$@" \
    "$here/ext_float.c" "$src/calls.c" "$src/data.c" "$src/rt.c" -o "$work/$name.elf"
  objdump -d "$work/$name.elf" |
    awk -F'\t' '/^ *[0-9a-f]+:\t[0-9a-f]+ +([0-9a-f]+ +)?\t/ {
      a=$1; sub(/^ */, "", a); sub(/:$/, "", a); w=$2; sub(/ +$/, "", w); m=$3; sub(/ .*/, "", m)
      if ((length(w) == 4 || length(w) == 8 || (length(w) == 9 && substr(w, 5, 1) == " ")) && m !~ /^\./) { gsub(/ /, "", w); print a, w, m } }' \
    > "$here/image_$name.txt"
}
ext_image ext_m4 -mthumb -mcpu=cortex-m4 -mfpu=fpv4-sp-d16 -mfloat-abi=hard -O2
ext_image ext_neon -marm -march=armv7-a -mfpu=neon-vfpv4 -mfloat-abi=hard -O3

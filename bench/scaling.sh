#!/usr/bin/env bash
# How project create and reopen grow with the program: the 1x, 2x, 4x and 8x
# SQLite Thumb images of bench/inputs/sqlite-copies.sh, each opened as a user
# does (create: quarrin -p P -s F -e; reopen: quarrin -p P -e) beside
# objdump -d of the same file, in pairs, all pinned to the same two cores.
# Each round takes one pair of every image, smallest first. Figures are
# medians over the pairs; the growth exponents are fitted between the
# smallest and the largest image (log time ratio over log size ratio).
# symprobe's peak RSS on the Thumb, AArch64 and x86-64 SQLite builds closes
# the run.
#   bench/scaling.sh BUILDDIR
# QUARRIN_SCALING_PAIRS (default 5), QUARRIN_SCALING_SIZES (default "1 2 4 8")
# and QUARRIN_BENCH_CPUS (default 2,3) change the run; QUARRIN_SCALING_BEFORE
# (a build folder of an earlier version) adds its create and reopen to each
# pair (first in even pairs, last in odd ones), so a change is measured
# against what it replaced in the same run.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib/figures.sh"
build=$(cd "${1:?usage: scaling.sh BUILDDIR}" && pwd)
root=${QUARRIN_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
quarrin=$build/bin/quarrin
symprobe=$build/bin/symprobe
[ -x "$quarrin" ] && [ -x "$build/bin/vq" ] && [ -x "$symprobe" ] ||
  { echo "scaling: quarrin, vq and symprobe must be built" >&2; exit 1; }
inputs=${QUARRIN_BENCH_INPUTS:-$build/bench}
pairs=${QUARRIN_SCALING_PAIRS:-5}
sizes=${QUARRIN_SCALING_SIZES:-1 2 4 8}
cpus=${QUARRIN_BENCH_CPUS:-2,3}
before=${QUARRIN_SCALING_BEFORE:+$(cd "$QUARRIN_SCALING_BEFORE" && pwd)/bin/quarrin}
[ -z "$before" ] || [ -x "$before" ] || { echo "scaling: no $before" >&2; exit 1; }
"$root/bench/inputs/sqlite-copies.sh" "$inputs"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pin=(taskset -c "$cpus")

# Appends the wall seconds and peak RSS (KiB) of one command to a file.
timed() {
  local to=$1
  shift
  /usr/bin/time -f '%e %M' -o "$work/t" "${pin[@]}" "$@" >/dev/null 2>"$work/t.err" ||
    { echo "scaling: $* failed: $(tail -3 "$work/t.err")" >&2; exit 1; }
  cat "$work/t" >> "$to"
}
# A create of $elf by one build in a folder of its own, then its reopen.
open_pair() {
  local program=$1 at=$2
  mkdir -p "$at"
  (cd "$at" && QT_QPA_PLATFORM=offscreen timed "$3" "$program" -p "$at/sq" -s "$elf" -e)
  (cd "$at" && QT_QPA_PLATFORM=offscreen timed "$4" "$program" -p "$at/sq" -e)
}
exponent() { awk -v a="$1" -v b="$2" -v x="$3" -v y="$4" 'BEGIN {printf "%.2f", log(b / a) / log(y / x)}'; }

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg); pinned to cores $cpus; $pairs pairs per image"
declare -A cs ck rs rk os bs bk bytes
for n in $sizes; do
  bytes[$n]=$(stat -L -c %s "$inputs/sqlite-thumb-${n}x.elf")
  : > "$work/c$n"; : > "$work/r$n"; : > "$work/o$n"; : > "$work/bc$n"; : > "$work/br$n"
done
# Round by round, every image in turn: the growth exponents compare the
# smallest and the largest image measured under the same load, not minutes
# apart while the shared machine's load moves.
for p in $(seq 1 "$pairs"); do
  for n in $sizes; do
    elf=$inputs/sqlite-thumb-${n}x.elf
    dir=$work/p$n-$p
    mkdir -p "$dir"
    # One pair: objdump beside the create and the reopen of what it made;
    # objdump goes first in odd pairs and last in even ones.
    [ $((p % 2)) = 0 ] || timed "$work/o$n" sh -c "objdump -d '$elf' >/dev/null"
    # The earlier build, when given, goes first in even pairs.
    if [ -n "$before" ] && [ $((p % 2)) = 0 ]; then open_pair "$before" "$dir/before" "$work/bc$n" "$work/br$n"; fi
    open_pair "$quarrin" "$dir" "$work/c$n" "$work/r$n"
    if [ -n "$before" ] && [ $((p % 2)) = 1 ]; then open_pair "$before" "$dir/before" "$work/bc$n" "$work/br$n"; fi
    [ $((p % 2)) = 1 ] || timed "$work/o$n" sh -c "objdump -d '$elf' >/dev/null"
    # The 8x folders (13,000 files) are removed before the next round's 1x:
    # their writes and removal are flushed here, not inside the next run.
    rm -rf "$dir"
    sync
  done
done
for n in $sizes; do
  cs[$n]=$(column "$work/c$n" 1); ck[$n]=$(column "$work/c$n" 2)
  rs[$n]=$(column "$work/r$n" 1); rk[$n]=$(column "$work/r$n" 2)
  os[$n]=$(column "$work/o$n" 1)
  printf 'create %sx wall\t%s\t%s\ts\n' "$n" "${cs[$n]}" "${os[$n]}"
  printf 'reopen %sx wall\t%s\t%s\ts\n' "$n" "${rs[$n]}" "${os[$n]}"
  printf 'create %sx peak RSS\t%s\t-\tKiB\n' "$n" "${ck[$n]}"
  printf 'reopen %sx peak RSS\t%s\t-\tKiB\n' "$n" "${rk[$n]}"
  if [ -n "$before" ]; then
    printf 'create %sx wall, this build against the earlier\t%s\t%s\ts\n' "$n" "${cs[$n]}" "$(column "$work/bc$n" 1)"
    printf 'reopen %sx wall, this build against the earlier\t%s\t%s\ts\n' "$n" "${rs[$n]}" "$(column "$work/br$n" 1)"
    printf 'create %sx peak RSS, this build against the earlier\t%s\t%s\tKiB\n' "$n" "${ck[$n]}" "$(column "$work/bc$n" 2)"
  fi
  echo "${n}x ($((bytes[$n] / 1024)) KiB): create $(ratio "${cs[$n]}" "${os[$n]}") x objdump -d (target $(case $n in 1) echo 1.5 ;; 8) echo 1.0 ;; *) echo none ;; esac))," \
    "reopen $(ratio "${rs[$n]}" "${os[$n]}") x (target 0.6), create peak RSS $(ratio "${ck[$n]}" $((bytes[$n] / 1024))) x the file"
done

first=$(echo $sizes | awk '{print $1}')
last=$(echo $sizes | awk '{print $NF}')
if [ "$first" != "$last" ]; then
  printf 'create growth exponent %sx-%sx\t%s\t%s\t-\n' "$first" "$last" \
    "$(exponent "${cs[$first]}" "${cs[$last]}" "${bytes[$first]}" "${bytes[$last]}")" \
    "$(exponent "${os[$first]}" "${os[$last]}" "${bytes[$first]}" "${bytes[$last]}")"
  printf 'reopen growth exponent %sx-%sx\t%s\t%s\t-\n' "$first" "$last" \
    "$(exponent "${rs[$first]}" "${rs[$last]}" "${bytes[$first]}" "${bytes[$last]}")" \
    "$(exponent "${os[$first]}" "${os[$last]}" "${bytes[$first]}" "${bytes[$last]}")"
  printf 'create peak RSS added over bytes added\t%s\t-\tx\n' \
    "$(awk -v a="${ck[$first]}" -v b="${ck[$last]}" -v x="${bytes[$first]}" -v y="${bytes[$last]}" \
      'BEGIN {printf "%.1f", (b - a) * 1024 / (y - x)}')"
  echo "the exponents' peer is objdump's own; targets: exponent at most 0.9, 2 x per added byte"
fi

# symprobe on the three SQLite builds, each with DWARF: peak RSS over the
# file (target 4 x).
"$root/bench/inputs/sqlite-elf.sh" "$inputs"
"$root/bench/inputs/sqlite-elf.sh" "$inputs" aarch64 >/dev/null 2>&1 || true
for f in sqlite-thumb.elf sqlite-aarch64.elf sqlite-x86_64.elf; do
  [ -f "$inputs/$f" ] || { echo "symprobe: no $f"; continue; }
  : > "$work/s"
  for p in 1 2 3; do timed "$work/s" "$symprobe" "$inputs/$f"; done
  kb=$(column "$work/s" 2)
  printf 'symprobe %s peak RSS\t%s\t-\tKiB\n' "$f" "$kb"
  echo "symprobe $f: $(ratio "$kb" $(( $(stat -L -c %s "$inputs/$f") / 1024 ))) x the file (target 4)"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

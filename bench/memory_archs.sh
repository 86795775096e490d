#!/usr/bin/env bash
# Memory beside the file on each architecture's real build: symprobe's peak
# RSS (symprobe F) and the anonymous memory at the create's peak (RssAnon of
# quarrin -p P -s F -e, sampled every 5 ms), with symprobe's wall time beside
# objdump -d of the same file (the architecture's own objdump), in pairs
# pinned to the same two cores.
#   bench/memory_archs.sh BUILDDIR [NAME=FILE ...]
# Without files: the SQLite builds of /work/oracle (Thumb, AArch64, x86-64,
# SH-4) where they are. QUARRIN_MEMORY_PAIRS (default 5), QUARRIN_BENCH_CPUS
# (default 2,3); QUARRIN_MEMORY_BEFORE (a build folder of an earlier version)
# runs its symprobe and create in every pair too.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib/archs.sh"
. "$(dirname "${BASH_SOURCE[0]}")/lib/figures.sh"
build=$(cd "${1:?usage: memory_archs.sh BUILDDIR [NAME=FILE ...]}" && pwd)
shift
pairs=${QUARRIN_MEMORY_PAIRS:-5}
cpus=${QUARRIN_BENCH_CPUS:-2,3}
before=${QUARRIN_MEMORY_BEFORE:+$(cd "$QUARRIN_MEMORY_BEFORE" && pwd)}
for b in "$build" ${before:+"$before"}; do
  [ -x "$b/bin/quarrin" ] && [ -x "$b/bin/vq" ] && [ -x "$b/bin/symprobe" ] ||
    { echo "memory_archs: quarrin, vq and symprobe must be built in $b" >&2; exit 1; }
done
files=("$@")
if [ ${#files[@]} = 0 ]; then
  mapfile -t files < <(arch_files)
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pin=(taskset -c "$cpus")

# Appends "wall KiB" of one command.
timed() {
  local to=$1
  shift
  /usr/bin/time -f '%e %M' -o "$work/t" "${pin[@]}" "$@" >/dev/null 2>"$work/t.err" ||
    { echo "memory_archs: $* failed: $(tail -3 "$work/t.err")" >&2; exit 1; }
  cat "$work/t" >> "$to"
}
# Appends the peak RssAnon (KiB) of a create in a fresh folder.
create_anon() {
  local to=$1 bin=$2 elf=$3 dir
  dir=$(mktemp -d -p "$work")
  (cd "$dir" && QT_QPA_PLATFORM=offscreen exec "${pin[@]}" "$bin/bin/quarrin" -p "$dir/p" -s "$elf" -e) >/dev/null 2>"$work/c.err" &
  local pid=$! peak=0 a
  while kill -0 "$pid" 2>/dev/null; do
    a=$(awk '/^RssAnon/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
    [ -n "$a" ] && [ "$a" -gt "$peak" ] && peak=$a
    sleep 0.005
  done
  wait "$pid" || { echo "memory_archs: the create of $elf with $bin failed: $(tail -3 "$work/c.err")" >&2; exit 1; }
  echo "$peak" >> "$to"
  rm -rf "$dir"
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg); pinned to cores $cpus; $pairs pairs"
for entry in "${files[@]}"; do
  name=${entry%%=*} elf=${entry#*=}
  dump=$(objdump_for "$elf")
  kib=$(( $(stat -L -c %s "$elf") / 1024 ))
  : > "$work/o"; : > "$work/s"; : > "$work/sb"; : > "$work/c"; : > "$work/cb"
  for p in $(seq 1 "$pairs"); do
    # objdump first in odd pairs, last in even ones.
    [ $((p % 2)) = 0 ] || timed "$work/o" sh -c "'$dump' -d '$elf' >/dev/null"
    timed "$work/s" "$build/bin/symprobe" "$elf"
    [ -z "$before" ] || timed "$work/sb" "$before/bin/symprobe" "$elf"
    create_anon "$work/c" "$build" "$elf"
    [ -z "$before" ] || create_anon "$work/cb" "$before" "$elf"
    [ $((p % 2)) = 1 ] || timed "$work/o" sh -c "'$dump' -d '$elf' >/dev/null"
  done
  os=$(column "$work/o" 1) ss=$(column "$work/s" 1) sk=$(column "$work/s" 2) ca=$(column "$work/c" 1)
  printf 'symprobe %s wall\t%s\t%s\ts\n' "$name" "$ss" "$os"
  printf 'symprobe %s peak RSS\t%s\t%s\tKiB\n' "$name" "$sk" "$kib"
  printf 'create %s anonymous peak\t%s\t%s\tKiB\n' "$name" "$ca" "$kib"
  if [ -n "$before" ]; then
    sbs=$(column "$work/sb" 1) sbk=$(column "$work/sb" 2) cba=$(column "$work/cb" 1)
    printf 'earlier symprobe %s wall\t%s\t%s\ts\n' "$name" "$sbs" "$os"
    printf 'earlier symprobe %s peak RSS\t%s\t%s\tKiB\n' "$name" "$sbk" "$kib"
    printf 'earlier create %s anonymous peak\t%s\t%s\tKiB\n' "$name" "$cba" "$kib"
  fi
  echo "$name ($kib KiB, $(basename "$dump") ${os} s): symprobe peak RSS $(ratio "$sk" "$kib") x the file," \
    "create anonymous peak $(ratio "$ca" "$kib") x (targets 4), symprobe $(ratio "$ss" "$os") x objdump" \
    "${before:+(earlier: $(ratio "$sbk" "$kib") x, $(ratio "$cba" "$kib") x, $(ratio "$sbs" "$os") x)}"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

#!/usr/bin/env bash
# The reopen of a project (quarrin -p P -e of a project made with -s F -e)
# and symprobe's default run (symprobe F) on each architecture's real build,
# beside objdump -d of the same file (the architecture's own objdump), in
# pairs pinned to the same two cores; peak RSS of the create, the reopen and
# symprobe beside the file's size. objdump also runs once unpinned first, to
# check the pinned peer against a plain run.
#   bench/reopen_archs.sh BUILDDIR [NAME=FILE ...]
# Without files: the SQLite builds of /work/oracle (Thumb, AArch64, x86-64,
# SH-4) where they are. QUARRIN_REOPEN_PAIRS (default 7), QUARRIN_BENCH_CPUS
# (default 2,3); QUARRIN_REOPEN_BEFORE (a build folder of an earlier version)
# reopens its own project in every pair too.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib/archs.sh"
. "$(dirname "${BASH_SOURCE[0]}")/lib/figures.sh"
build=$(cd "${1:?usage: reopen_archs.sh BUILDDIR [NAME=FILE ...]}" && pwd)
shift
quarrin=$build/bin/quarrin
symprobe=$build/bin/symprobe
[ -x "$quarrin" ] && [ -x "$build/bin/vq" ] && [ -x "$symprobe" ] ||
  { echo "reopen_archs: quarrin, vq and symprobe must be built" >&2; exit 1; }
pairs=${QUARRIN_REOPEN_PAIRS:-7}
cpus=${QUARRIN_BENCH_CPUS:-2,3}
before=${QUARRIN_REOPEN_BEFORE:+$(cd "$QUARRIN_REOPEN_BEFORE" && pwd)/bin/quarrin}
files=("$@")
if [ ${#files[@]} = 0 ]; then
  mapfile -t files < <(arch_files)
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pin=(taskset -c "$cpus")

timed() {
  local to=$1
  shift
  /usr/bin/time -f '%e %M' -o "$work/t" "$@" >/dev/null 2>"$work/t.err" ||
    { echo "reopen_archs: $* failed: $(tail -3 "$work/t.err")" >&2; exit 1; }
  cat "$work/t" >> "$to"
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg); pinned to cores $cpus; $pairs pairs"
for entry in "${files[@]}"; do
  name=${entry%%=*} elf=${entry#*=}
  dump=$(objdump_for "$elf")
  kib=$(( $(stat -L -c %s "$elf") / 1024 ))
  : > "$work/plain"; : > "$work/o"; : > "$work/r"; : > "$work/c"; : > "$work/b"; : > "$work/s"
  timed "$work/plain" sh -c "'$dump' -d '$elf' >/dev/null"
  mkdir -p "$work/$name" "$work/$name-before"
  (cd "$work/$name" && QT_QPA_PLATFORM=offscreen timed "$work/c" "${pin[@]}" "$quarrin" -p "$work/$name/p" -s "$elf" -e)
  [ -z "$before" ] || (cd "$work/$name-before" &&
    QT_QPA_PLATFORM=offscreen timed "$work/cb" "${pin[@]}" "$before" -p "$work/$name-before/p" -s "$elf" -e)
  for p in $(seq 1 "$pairs"); do
    # objdump first in odd pairs, last in even ones.
    [ $((p % 2)) = 0 ] || timed "$work/o" "${pin[@]}" sh -c "'$dump' -d '$elf' >/dev/null"
    (cd "$work/$name" && QT_QPA_PLATFORM=offscreen timed "$work/r" "${pin[@]}" "$quarrin" -p "$work/$name/p" -e)
    [ -z "$before" ] || (cd "$work/$name-before" &&
      QT_QPA_PLATFORM=offscreen timed "$work/b" "${pin[@]}" "$before" -p "$work/$name-before/p" -e)
    timed "$work/s" "${pin[@]}" "$symprobe" "$elf"
    [ $((p % 2)) = 1 ] || timed "$work/o" "${pin[@]}" sh -c "'$dump' -d '$elf' >/dev/null"
  done
  rs=$(column "$work/r" 1) os=$(column "$work/o" 1)
  printf 'reopen %s wall\t%s\t%s\ts\n' "$name" "$rs" "$os"
  printf 'reopen %s peak RSS\t%s\t-\tKiB\n' "$name" "$(column "$work/r" 2)"
  printf 'create %s peak RSS\t%s\t-\tKiB\n' "$name" "$(column "$work/c" 2)"
  ss=$(column "$work/s" 1) sk=$(column "$work/s" 2)
  printf 'symprobe %s wall\t%s\t%s\ts\n' "$name" "$ss" "$os"
  printf 'symprobe %s peak RSS\t%s\t-\tKiB\n' "$name" "$sk"
  [ -z "$before" ] || printf 'reopen %s wall, this build against the earlier\t%s\t%s\ts\n' "$name" "$rs" "$(column "$work/b" 1)"
  echo "$name ($kib KiB, $(basename "$dump")): reopen $(ratio "$rs" "$os") x objdump -d (target 0.6)," \
    "symprobe $(ratio "$ss" "$os") x (x86-64 target 1.3), symprobe peak RSS $(ratio "$sk" "$kib") x the file (target 4);" \
    "objdump pinned $os s, alone unpinned $(column "$work/plain" 1) s"
  rm -rf "${work:?}/$name" "${work:?}/$name-before"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

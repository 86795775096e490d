#!/usr/bin/env bash
# The project create (quarrin -p P -s F -e) of each architecture's real
# build beside objdump -d of the same file (the architecture's own objdump),
# in pairs pinned to the same two cores: medians of the wall time, the
# create's peak RSS, the ratio to objdump. objdump also runs once unpinned
# first, to check the pinned peer against a plain run.
#   bench/create_archs.sh BUILDDIR [NAME=FILE ...]
# Without files: the SQLite builds of /work/oracle (Thumb, AArch64, x86-64)
# where they are. QUARRIN_CREATE_PAIRS (default 7), QUARRIN_BENCH_CPUS
# (default 2,3); QUARRIN_CREATE_BEFORE (a build folder of an earlier
# version) adds its create to every pair, so that a change is measured
# against what it replaced in the same run.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib/archs.sh"
. "$(dirname "${BASH_SOURCE[0]}")/lib/figures.sh"
build=$(cd "${1:?usage: create_archs.sh BUILDDIR [NAME=FILE ...]}" && pwd)
shift
quarrin=$build/bin/quarrin
[ -x "$quarrin" ] && [ -x "$build/bin/vq" ] || { echo "create_archs: quarrin and vq must be built" >&2; exit 1; }
pairs=${QUARRIN_CREATE_PAIRS:-7}
cpus=${QUARRIN_BENCH_CPUS:-2,3}
before=${QUARRIN_CREATE_BEFORE:+$(cd "$QUARRIN_CREATE_BEFORE" && pwd)/bin/quarrin}
[ -z "$before" ] || [ -x "$before" ] || { echo "create_archs: no $before" >&2; exit 1; }
files=("$@")
if [ ${#files[@]} = 0 ]; then
  mapfile -t files < <(arch_files no-sh)
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pin=(taskset -c "$cpus")

timed() {
  local to=$1
  shift
  /usr/bin/time -f '%e %M' -o "$work/t" "$@" >/dev/null 2>"$work/t.err" ||
    { echo "create_archs: $* failed: $(tail -3 "$work/t.err")" >&2; exit 1; }
  cat "$work/t" >> "$to"
}
# One create in a fresh folder of its own.
create() {
  local to=$1 program=$2 elf=$3
  rm -rf "${work:?}/p"
  mkdir -p "$work/p"
  (cd "$work/p" && QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work/cfg" \
    timed "$to" "${pin[@]}" "$program" -p "$work/p/sq" -s "$elf" -e)
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg); pinned to cores $cpus; $pairs pairs"
for entry in "${files[@]}"; do
  name=${entry%%=*} elf=${entry#*=}
  dump=$(objdump_for "$elf")
  kib=$(( $(stat -L -c %s "$elf") / 1024 ))
  : > "$work/plain"; : > "$work/o"; : > "$work/c"; : > "$work/b"
  timed "$work/plain" sh -c "'$dump' -d '$elf' >/dev/null"
  for p in $(seq 1 "$pairs"); do
    # objdump first in odd pairs, last in even ones; the earlier build's
    # create before this one's in odd pairs, after it in even ones.
    [ $((p % 2)) = 0 ] || timed "$work/o" "${pin[@]}" sh -c "'$dump' -d '$elf' >/dev/null"
    [ -z "$before" ] || [ $((p % 2)) = 0 ] || create "$work/b" "$before" "$elf"
    create "$work/c" "$quarrin" "$elf"
    [ -z "$before" ] || [ $((p % 2)) = 1 ] || create "$work/b" "$before" "$elf"
    [ $((p % 2)) = 1 ] || timed "$work/o" "${pin[@]}" sh -c "'$dump' -d '$elf' >/dev/null"
  done
  cs=$(column "$work/c" 1) os=$(column "$work/o" 1)
  printf 'create %s wall\t%s\t%s\ts\n' "$name" "$cs" "$os"
  printf 'create %s peak RSS\t%s\t-\tKiB\n' "$name" "$(column "$work/c" 2)"
  if [ -n "$before" ]; then
    bs=$(column "$work/b" 1)
    printf 'create %s wall, this build against the earlier\t%s\t%s\ts\n' "$name" "$cs" "$bs"
    echo "$name: the earlier build's create $(ratio "$bs" "$os") x objdump -d"
  fi
  echo "$name ($kib KiB, $(basename "$dump")): create $(ratio "$cs" "$os") x objdump -d" \
    "(target 1.5, x86-64 2.0); objdump pinned $os s, alone unpinned $(column "$work/plain" 1) s"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

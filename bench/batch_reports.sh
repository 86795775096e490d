#!/usr/bin/env bash
# The command-line batch (-r -h) on the SQLite Thumb ELF beside the -e open of
# the same file in the same run, in pairs pinned to the same two cores: wall
# time, processor time (user + system) and peak RSS of each (medians over the
# pairs; the open goes first in odd pairs and last in even ones), the batch's
# figures over the open's and over the file's size. Target: the batch within
# 1.5 times the open. The processor time the batch takes beyond the open is
# the reports' own (mostly the call graph's tiles); it moves less with the
# machine's load than the wall time does.
#   bench/batch_reports.sh BUILDDIR
# QUARRIN_BATCH_PAIRS (default 5) and QUARRIN_BENCH_CPUS (default 2,3) change
# the run; QUARRIN_BATCH_BEFORE (a build folder of an earlier version) runs
# its batch once in the same folder and says whether every report file (the
# pages, pictures and lists under HTML and Report) is byte-identical.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib/figures.sh"
build=$(cd "${1:?usage: batch_reports.sh BUILDDIR}" && pwd)
root=${QUARRIN_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
quarrin=$build/bin/quarrin
[ -x "$quarrin" ] && [ -x "$build/bin/vq" ] || { echo "batch_reports: quarrin and vq must be built" >&2; exit 1; }
pairs=${QUARRIN_BATCH_PAIRS:-5}
cpus=${QUARRIN_BENCH_CPUS:-2,3}
before=${QUARRIN_BATCH_BEFORE:+$(cd "$QUARRIN_BATCH_BEFORE" && pwd)/bin/quarrin}
[ -z "$before" ] || [ -x "$before" ] || { echo "batch_reports: no $before" >&2; exit 1; }
inputs=${QUARRIN_BENCH_INPUTS:-$build/bench}
"$root/bench/inputs/sqlite-elf.sh" "$inputs"
elf=$inputs/sqlite-thumb.elf
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Appends the wall seconds and peak RSS (KiB) of one start, in its own folder.
run() {
  local to=$1 name=$2 program=$3
  shift 3
  rm -rf "${work:?}/$name"
  mkdir -p "$work/$name"
  (cd "$work/$name" && QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work/$name/cfg" \
    /usr/bin/time -f '%e %M %U %S' -o "$work/$name.time" taskset -c "$cpus" \
    "$program" -p "$work/$name/sq" -s "$elf" "$@" >/dev/null 2>&1) || { echo "batch_reports: quarrin $* failed" >&2; exit 1; }
  cat "$work/$name.time" >> "$to"
}
# User + system seconds of each start.
cpu() { awk '{printf "%.2f\n", $3 + $4}' "$1" | median; }

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg); pinned to cores $cpus; $pairs pairs"
: > "$work/open.times"; : > "$work/batch.times"
for p in $(seq 1 "$pairs"); do
  [ $((p % 2)) = 0 ] || run "$work/open.times" open "$quarrin" -e
  run "$work/batch.times" batch "$quarrin" -r -h
  [ $((p % 2)) = 1 ] || run "$work/open.times" open "$quarrin" -e
done
open_s=$(column "$work/open.times" 1) open_kb=$(column "$work/open.times" 2)
batch_s=$(column "$work/batch.times" 1) batch_kb=$(column "$work/batch.times" 2)
open_cpu=$(cpu "$work/open.times") batch_cpu=$(cpu "$work/batch.times")
size_kb=$(( $(stat -L -c %s "$elf") / 1024 ))
tiles=$(find "$work/batch/sq/HTML" -name 'Quarrin_Report_*.png' | wc -l)
printf 'batch -r -h wall\t%s\t%s\ts\n' "$batch_s" "$open_s"
printf 'batch -r -h processor time\t%s\t%s\ts\n' "$batch_cpu" "$open_cpu"
printf 'batch -r -h processor time beyond the open\t%s\t-\ts\n' "$(awk -v a="$batch_cpu" -v b="$open_cpu" 'BEGIN{printf "%.2f", a-b}')"
printf 'batch -r -h peak RSS\t%s\t%s\tKiB\n' "$batch_kb" "$open_kb"
printf 'batch -r -h peak RSS over the file\t%s\t-\tx\n' "$(awk -v a="$batch_kb" -v b="$size_kb" 'BEGIN{printf "%.1f", a/b}')"
echo "peer: the -e open of the same ELF ($((size_kb / 1024)) MiB); batch $(awk -v a="$batch_s" -v b="$open_s" \
  'BEGIN{printf "%.2f", a/b}') x the open (target 1.5); the call graph came out in $tiles tiles" \
  "(batch $(cut -d' ' -f1 "$work/batch.times" | tr '\n' ' ')/ open $(cut -d' ' -f1 "$work/open.times" | tr '\n' ' '))"
if [ -n "$before" ]; then
  # At the same path as this build's batch, so that no page differs by the
  # folder it names.
  rm -rf "$work/after"
  mv "$work/batch" "$work/after"
  : > "$work/bbatch.times"
  run "$work/bbatch.times" batch "$before" -r -h
  same=yes files=0
  for d in HTML Report; do
    [ -d "$work/after/sq/$d" ] || continue
    list() { (cd "$1" && find . -type f | sort); }
    [ "$(list "$work/after/sq/$d")" = "$(list "$work/batch/sq/$d")" ] || { same=no; echo "the files under $d differ"; }
    for f in $(list "$work/after/sq/$d"); do
      files=$((files + 1))
      cmp -s "$work/after/sq/$d/$f" "$work/batch/sq/$d/$f" || { same=no; echo "differs: $d/$f"; }
    done
  done
  echo "the earlier build's batch: $(cut -d' ' -f1 "$work/bbatch.times") s; its $files report files" \
    "($tiles tiles) byte-identical: $same"
fi
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

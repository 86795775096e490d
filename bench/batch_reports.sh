#!/usr/bin/env bash
# The command-line batch (-r -h) on the SQLite Thumb ELF beside the -e open of
# the same file in the same run: wall time and peak RSS of each, and the
# batch's figures over the open's and over the file's size.
#   bench/batch_reports.sh BUILDDIR
set -euo pipefail
build=$(cd "${1:?usage: batch_reports.sh BUILDDIR}" && pwd)
root=${QUARRIN_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
quarrin=$build/bin/quarrin
[ -x "$quarrin" ] && [ -x "$build/bin/vq" ] || { echo "batch_reports: quarrin and vq must be built" >&2; exit 1; }
inputs=${QUARRIN_BENCH_INPUTS:-$build/bench}
"$root/bench/inputs/sqlite-elf.sh" "$inputs"
elf=$inputs/sqlite-thumb.elf
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Wall seconds and peak RSS (KiB) of one start, in its own folder.
run() {
  local name=$1
  shift
  mkdir -p "$work/$name"
  (cd "$work/$name" && QT_QPA_PLATFORM=offscreen /usr/bin/time -f '%e %M' -o "$work/$name.time" \
    "$quarrin" -p "$work/$name/sq" -s "$elf" "$@" >/dev/null 2>&1) || { echo "batch_reports: quarrin $* failed" >&2; exit 1; }
  cat "$work/$name.time"
}

read -r open_s open_kb < <(run open -e)
read -r batch_s batch_kb < <(run batch -r -h)
size_kb=$(( $(stat -L -c %s "$elf") / 1024 ))
tiles=$(find "$work/batch/sq/HTML" -name 'Quarrin_Report_*.png' | wc -l)
printf 'batch -r -h wall\t%s\t%s\ts\n' "$batch_s" "$open_s"
printf 'batch -r -h peak RSS\t%s\t%s\tKiB\n' "$batch_kb" "$open_kb"
printf 'batch -r -h peak RSS over the file\t%s\t-\tx\n' "$(awk -v a="$batch_kb" -v b="$size_kb" 'BEGIN{printf "%.1f", a/b}')"
echo "peer: the -e open of the same ELF ($((size_kb / 1024)) MiB); the call graph came out in $tiles tiles"

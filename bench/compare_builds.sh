#!/usr/bin/env bash
# The comparison project of two SQLite releases a year apart made from the
# command line (quarrin -p DIR -s OLD -d NEW -e: both builds read and
# analysed, compared, every view of the layout shown, then the process ends)
# beside the one-build project of the newer release in the same run, for the
# Thumb-2 and the x86-64 builds. Target: the comparison within 1.6 times the
# one-build project.
#   bench/compare_builds.sh BUILDDIR
set -euo pipefail
build=$(cd "${1:?usage: compare_builds.sh BUILDDIR}" && pwd)
root=${QUARRIN_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
quarrin=$build/bin/quarrin
[ -x "$quarrin" ] || { echo "compare_builds: quarrin must be built" >&2; exit 1; }
inputs=${QUARRIN_BENCH_INPUTS:-$build/bench}/sqlite-pair
"$root/bench/inputs/sqlite-pair.sh" "$inputs"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Wall seconds of one project made in the scratch folder.
made() {
  local name=$1
  shift
  local start end
  start=$(date +%s.%N)
  (cd "$work" && mkdir -p "$name.cfg" && QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work/$name.cfg" \
    "$quarrin" -p "$work/$name" "$@" -e >/dev/null 2>"$work/$name.err") ||
    { echo "compare_builds: $name failed" >&2; exit 1; }
  end=$(date +%s.%N)
  echo "$start $end" | awk '{ printf "%.2f", $2 - $1 }'
}

for t in thumb x86_64; do
  old=$inputs/$t-3.49.2.elf new=$inputs/$t-3.53.1.elf
  one=$(made "one-$t" -s "$new")
  two=$(made "two-$t" -s "$old" -d "$new")
  printf 'compare_builds/%s\t%s\t%s\ts\n' "$t" "$two" "$one"
done

#!/usr/bin/env bash
# The comparison project of two SQLite releases a year apart made from the
# command line (quarrin -p DIR -s OLD -d NEW -e: both builds read and
# analysed, compared, every view of the layout shown, both symbol databases
# saved, then the process ends) beside the one-build project of the newer
# release in the same run, for the Thumb-2 and the x86-64 builds, in pairs,
# all pinned to the same two cores. Figures are medians over the pairs; the
# one-build project goes first in odd pairs and last in even ones. Target:
# the comparison within 1.6 times the one-build project.
#   bench/compare_builds.sh BUILDDIR
# QUARRIN_COMPARE_PAIRS (default 5) and QUARRIN_BENCH_CPUS (default 2,3)
# change the run; QUARRIN_COMPARE_BEFORE (a build folder of an earlier
# version) adds its two projects to each pair.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib/figures.sh"
build=$(cd "${1:?usage: compare_builds.sh BUILDDIR}" && pwd)
root=${QUARRIN_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
quarrin=$build/bin/quarrin
[ -x "$quarrin" ] || { echo "compare_builds: quarrin must be built" >&2; exit 1; }
pairs=${QUARRIN_COMPARE_PAIRS:-5}
cpus=${QUARRIN_BENCH_CPUS:-2,3}
before=${QUARRIN_COMPARE_BEFORE:+$(cd "$QUARRIN_COMPARE_BEFORE" && pwd)/bin/quarrin}
[ -z "$before" ] || [ -x "$before" ] || { echo "compare_builds: no $before" >&2; exit 1; }
inputs=${QUARRIN_BENCH_INPUTS:-$build/bench}/sqlite-pair
"$root/bench/inputs/sqlite-pair.sh" "$inputs"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Appends the wall seconds of one project made in the scratch folder.
made() {
  local to=$1 name=$2 program=$3
  shift 3
  rm -rf "${work:?}/$name" "$work/$name.cfg"
  mkdir -p "$work/$name.cfg"
  (cd "$work" && QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work/$name.cfg" \
    /usr/bin/time -f '%e' -o "$work/t" taskset -c "$cpus" "$program" -p "$work/$name" "$@" -e \
    >/dev/null 2>"$work/$name.err") || { echo "compare_builds: $name failed" >&2; exit 1; }
  cat "$work/t" >> "$to"
  rm -rf "${work:?}/$name"
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg); pinned to cores $cpus; $pairs pairs per build"
for t in thumb x86_64; do
  old=$inputs/$t-3.49.2.elf new=$inputs/$t-3.53.1.elf
  : > "$work/one"; : > "$work/two"; : > "$work/bone"; : > "$work/btwo"
  for p in $(seq 1 "$pairs"); do
    [ $((p % 2)) = 0 ] || made "$work/one" "one-$t" "$quarrin" -s "$new"
    made "$work/two" "two-$t" "$quarrin" -s "$old" -d "$new"
    if [ -n "$before" ]; then
      made "$work/bone" "bone-$t" "$before" -s "$new"
      made "$work/btwo" "btwo-$t" "$before" -s "$old" -d "$new"
    fi
    [ $((p % 2)) = 1 ] || made "$work/one" "one-$t" "$quarrin" -s "$new"
  done
  one=$(median < "$work/one") two=$(median < "$work/two")
  printf 'compare_builds/%s\t%s\t%s\ts\n' "$t" "$two" "$one"
  if [ -n "$before" ]; then
    printf 'compare_builds/%s, the earlier build\t%s\t%s\ts\n' "$t" "$(median < "$work/btwo")" "$(median < "$work/bone")"
  fi
  echo "$t: the comparison $(ratio "$two" "$one") x the one-build project (target 1.6)" \
    "(comparison $(tr '\n' ' ' < "$work/two")/ one build $(tr '\n' ' ' < "$work/one"))"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

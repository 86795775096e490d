#!/usr/bin/env bash
# The fuzz targets' inputs: kept inputs in <target>_corpus/ beside this
# script, and seeds made from the fixtures.
#   fuzz.sh seeds  <target> <folder>                  the seeds into <folder>/<target>
#   fuzz.sh replay <program> <target> <seed folder>   every kept input and seed once
#                                                     (a libFuzzer program or its replay build)
#   fuzz.sh run    <program> <target> <seconds> <work folder>
#                                                     the fuzzer for that long; new
#                                                     inputs in <work>/<target>/corpus,
#                                                     crashes in <work>/<target>/found
#   fuzz.sh all    <program folder> <seconds> <work folder> [at a time]
#                                                     every *_fuzz program there
# A run fails on a crash, a hang over 10 s or an allocation over 1 GiB; it
# goes on after one (each child is a fresh fuzzer), so one run finds them all.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
fixtures=$here/../fixtures
sources=$here/../../sourcescan/tests/fixtures

# seeds <target> <folder>: fills the folder (emptied first).
seeds() {
  local t=$1 out=$2 f i
  rm -rf "$out"; mkdir -p "$out"
  case "$t" in
    elf_reader|elf_analysis)
      find "$fixtures" -name '*.elf' -type f | sort | while read -r f; do
        cp "$f" "$out/$(echo "${f#"$fixtures"/}" | tr / _)"
      done ;;
    cli_reader)
      find "$fixtures/cs" "$fixtures/csmono" \( -name '*.exe' -o -name '*.dll' \) -type f | sort | while read -r f; do
        cp "$f" "$out/$(echo "${f#"$fixtures"/}" | tr / _)"
      done ;;
    elf_database|string_pool_load)
      # A database file behind the byte that picks it (files in sorted order).
      i=0
      (cd "$fixtures/database/inline-thumb.elf.zp.src" && find . -type f | sed 's#^\./##' | LC_ALL=C sort) |
        while read -r f; do
          if [ "$t" = elf_database ]; then
            { printf "\\x$(printf %02x $((i & 255)))"; cat "$fixtures/database/inline-thumb.elf.zp.src/$f"; } >"$out/$i"
          else
            cp "$fixtures/database/inline-thumb.elf.zp.src/$f" "$out/$i"
          fi
          i=$((i + 1))
        done ;;
    sourcescan)
      # Each source alone and with each macro file.
      for f in "$sources"/*.c "$sources"/grammar/*.c "$fixtures"/src/*.c "$fixtures"/src/*.cpp; do
        [ -f "$f" ] || continue
        local name; name=$(basename "$f")
        cp "$f" "$out/$name"
        for m in "$sources"/*.macro; do
          { cat "$f"; printf '\0'; cat "$m"; } >"$out/$name+$(basename "$m")"
        done
      done ;;
  esac
}

# The folders of one target's inputs: kept ones first.
inputs() {
  local t=$1 seeddir=$2
  [ -d "$here/${t}_corpus" ] && echo "$here/${t}_corpus"
  [ -n "$(ls -A "$seeddir" 2>/dev/null)" ] && echo "$seeddir"
  return 0
}

cmd=${1:-}
case "$cmd" in
  seeds)
    seeds "$2" "$3/$2" ;;
  replay)
    prog=$2 t=$3 dir=$4/$t
    seeds "$t" "$dir"
    mapfile -t dirs < <(inputs "$t" "$dir")
    if [ ${#dirs[@]} -eq 0 ]; then
      # Nothing kept and nothing to seed from: one empty input still runs the target.
      : >"$dir/empty"; dirs=("$dir")
    fi
    # A libFuzzer program runs its starting inputs once with -runs=0.
    once=(); case "$prog" in *_fuzz) once=(-runs=0 -close_fd_mask=1) ;; esac
    start=$(date +%s)
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 "$prog" "${once[@]}" "${dirs[@]}" 2>"$dir.log" ||
      { tail -40 "$dir.log" >&2; exit 1; }
    echo "replay: $t: $(find "${dirs[@]}" -type f | wc -l) inputs in $(( $(date +%s) - start )) s"
    ;;
  run)
    prog=$2 t=$3 secs=$4 work=$5/$3
    mkdir -p "$work/corpus" "$work/found"
    seeds "$t" "$work/seeds"
    mapfile -t dirs < <(inputs "$t" "$work/seeds")
    start=$(date +%s)
    set +e
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 "$prog" -max_total_time="$secs" -timeout=10 -malloc_limit_mb=1024 -rss_limit_mb=4096 \
      -artifact_prefix="$work/found/" -print_final_stats=1 -close_fd_mask=1 \
      -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
      "$work/corpus" "${dirs[@]}" >"$work/log" 2>&1
    rc=$?
    set -e
    # In fork mode every child's stop lines count; the parent's last line has the total.
    execs=$(sed -n 's/^#\([0-9][0-9]*\):.*/\1/p' "$work/log" | tail -1)
    found=$(find "$work/found" -type f | wc -l)
    echo "fuzz: $t: $(( $(date +%s) - start )) s, ${execs:-0} executions, $found findings, exit $rc"
    [ "$rc" -eq 0 ] && [ "$found" -eq 0 ]
    ;;
  all)
    progs=$2 secs=$3 work=$4 par=${5:-1}
    mkdir -p "$work"
    ls "$progs"/*_fuzz >/dev/null || exit 1
    status=0
    ls "$progs"/*_fuzz | xargs -P "$par" -I{} bash -c \
      'p={}; n=$(basename "$p"); "$0" run "$p" "${n%_fuzz}" "$1" "$2"' "$here/fuzz.sh" "$secs" "$work" || status=1
    exit $status
    ;;
  *)
    echo "usage: fuzz.sh seeds|replay|run ..." >&2; exit 2 ;;
esac

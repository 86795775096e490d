#!/usr/bin/env bash
# A new project of the SQLite Thumb ELF opened through the real frame
# offscreen (quarrin -p DIR -s FILE -e: every view of the project's layout
# shown, then the process ends) beside Graphviz sfdp laying out the same call
# graph alone: the boxes and calls the open laid out, read back from the
# project's call graph layout file, boxes of the same sizes, overlap=prism.
# objdump -d of the same file is printed for scale.
#   bench/project_open.sh BUILDDIR
set -euo pipefail
build=$(cd "${1:?usage: project_open.sh BUILDDIR}" && pwd)
root=${QUARRIN_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
quarrin=$build/bin/quarrin
[ -x "$quarrin" ] && [ -x "$build/bin/vq" ] || { echo "project_open: quarrin and vq must be built" >&2; exit 1; }
command -v sfdp >/dev/null || { echo "project_open: sfdp missing (scripts/install-deps --bench)" >&2; exit 1; }
inputs=${QUARRIN_BENCH_INPUTS:-$build/bench}
"$root/bench/inputs/sqlite-elf.sh" "$inputs"
elf=$inputs/sqlite-thumb.elf
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Wall seconds and peak RSS (KiB) of one command, in the scratch folder.
timed() {
  local name=$1
  shift
  (cd "$work" && /usr/bin/time -f '%e %M' -o "$work/$name.time" "$@" >/dev/null 2>"$work/$name.err") || { echo "project_open: $name failed" >&2; exit 1; }
  cat "$work/$name.time"
}

# The open, logged at debug level in a run of its own (the log says which
# view showed when; logging costs time, so the timed run logs as a user's).
(cd "$work" && mkdir -p logged && cd logged && QT_QPA_PLATFORM=offscreen QAR_LOG_DEBUG=2 \
  "$quarrin" -p "$work/logged/sq" -s "$elf" -e >/dev/null 2>&1) || { echo "project_open: logged open failed" >&2; exit 1; }
read -r open_s open_kb < <(timed open env QT_QPA_PLATFORM=offscreen "$quarrin" -p "$work/sq" -s "$elf" -e)
log=$(ls "$work"/logged/log/*.log | head -1)
views=$(grep -o 'DispCompleted --> *[0-9]*/ *[0-9]*' "$log" | tail -1 | sed 's/.*--> *//; s/ //g')

# The call graph the open laid out, as sfdp's input.
python3 - "$work/sq/sq.callgraph-layout" "$work/graph.dot" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
nodes, edges = struct.unpack_from('<II', data, 16)
at, boxes, calls = 64, [], []
for _ in range(nodes):
    x, y, h, w, ident = struct.unpack_from('<iiiiQ', data, at)
    boxes.append((ident, w, h))
    at += 36
for _ in range(edges):
    s, t, bends = struct.unpack_from('<QQQ', data, at)
    calls.append((s, t))
    at += 24 + 8 * bends
with open(sys.argv[2], 'w') as out:
    out.write('digraph g {\n  graph [overlap=prism];\n  node [shape=box, fixedsize=true, label=""];\n')
    for ident, w, h in boxes:
        out.write('  n%d [width=%.3f, height=%.3f];\n' % (ident, w / 72.0, h / 72.0))
    for s, t in calls:
        out.write('  n%d -> n%d;\n' % (s, t))
    out.write('}\n')
print('%d boxes, %d calls' % (len(boxes), len(calls)), file=sys.stderr)
PY
read -r sfdp_s sfdp_kb < <(timed sfdp sfdp -Tplain -o "$work/graph.plain" "$work/graph.dot")
read -r objdump_s _ < <(timed objdump sh -c "objdump -d '$elf' >/dev/null")
size_kb=$(( $(stat -L -c %s "$elf") / 1024 ))
boxes=$(grep -c '^  n[0-9]* \[' "$work/graph.dot")
calls=$(grep -c -- '->' "$work/graph.dot")

printf 'project open wall\t%s\t%s\ts\n' "$open_s" "$sfdp_s"
printf 'project open peak RSS\t%s\t%s\tKiB\n' "$open_kb" "$sfdp_kb"
printf 'project open peak RSS over the file\t%s\t-\tx\n' "$(awk -v a="$open_kb" -v b="$size_kb" 'BEGIN{printf "%.1f", a/b}')"
printf 'objdump -d of the file\t%s\t-\ts\n' "$objdump_s"
echo "peer: sfdp -Tplain, overlap=prism, on the open's call graph ($boxes boxes, $calls calls); targets: wall at most 1.0 x sfdp's, RSS at most 12 x the file ($((size_kb / 1024)) MiB)"
echo "views shown (logged run): ${views:-none logged}"
# Where the time goes: the frame's own step timings of the logged run.
grep -E 'debug	main [A-Za-z_]+:[0-9.]+' "$log" | sed 's/.*debug	main //' |
  awk -F: '{t[$1]+=$2} END {for (k in t) if (t[k] >= 0.05) printf "step %s\t%.2f s\n", k, t[k]}' | sort -t$'\t' -k2 -rn | head -8
grep -E '\]Prep: [0-9]+ ms|\]Draw: [0-9]+ ms' "$log" | sed 's/^.*\t//' | sort | uniq | head -12

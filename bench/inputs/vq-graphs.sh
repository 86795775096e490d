#!/usr/bin/env bash
# Writes the call graphs that vq lays out in the create of each scaling image
# (sqlite-copies.sh's 1x, 2x, 4x and 8x) as graph files in the form of
# tests/fixtures/graphs ("node ID WIDTH HEIGHT NAME", "edge SOURCE TARGET"):
# the boxes and calls of the project's saved call graph layout, each box as
# wide as the request to vq has it (a box that calls itself 40 wider).
#   bench/inputs/vq-graphs.sh IMAGEDIR OUTDIR [QUARRIN]
#     -> OUTDIR/sqlite-thumb-{1,2,4,8}x.graph
# bench_vq_layout lays them out when QUARRIN_VQ_GRAPHS names OUTDIR.
set -euo pipefail
images="${1:?usage: vq-graphs.sh IMAGEDIR OUTDIR [QUARRIN]}"
out="${2:?usage: vq-graphs.sh IMAGEDIR OUTDIR [QUARRIN]}"
quarrin="${3:-$(dirname "$0")/../../build/bin/quarrin}"
mkdir -p "$out"
for n in 1 2 4 8; do
  image="$images/sqlite-thumb-${n}x.elf"
  graph="$out/sqlite-thumb-${n}x.graph"
  [ -f "$graph" ] && continue
  [ -f "$image" ] || { echo "vq-graphs.sh: $image is missing (sqlite-copies.sh)" >&2; exit 1; }
  project="$(mktemp -d)"
  QT_QPA_PLATFORM=offscreen "$quarrin" -p "$project/p" -s "$image" -e >/dev/null 2>&1
  layout_file="$(ls "$project"/p/*.callgraph-layout)"
  /usr/bin/python3 - "$layout_file" "$graph" "$n" <<'EOF'
import struct, sys
data = open(sys.argv[1], 'rb').read()
nodes, edges = struct.unpack_from('<II', data, 16)
at, boxes, calls = 64, [], []
for _ in range(nodes):
    x, y, h, w, ident, kind, level, flags = struct.unpack_from('<iiiiQiiI', data, at)
    at += 36
    boxes.append((ident, w + (40 if flags & 0x1800 else 0), h))
for _ in range(edges):
    s, t, bends = struct.unpack_from('<QQQ', data, at)
    at += 24 + 8 * (bends & 0xffffffff if (bends & 0xffffffff) < 0x80000000 else 0)
    calls.append((s, t))
with open(sys.argv[2], 'w') as f:
    f.write('# sqlite-thumb-%sx.elf: %d boxes, %d calls (the create\'s call graph)\n' % (sys.argv[3], len(boxes), len(calls)))
    for i, (ident, w, h) in enumerate(boxes):
        f.write('node %d %d %d f%d\n' % (ident, w, h, i))
    for s, t in calls:
        f.write('edge %d %d\n' % (s, t))
EOF
  rm -rf "$project"
  head -1 "$graph"
done

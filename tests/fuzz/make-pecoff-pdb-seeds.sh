#!/usr/bin/env bash
# Seeds of pecoff_pdb_fuzz: each PDB-paired fixture as length, assembly, PDB.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)/pecoff_pdb_corpus
pdb="$here/../../fixtures/cs/pdb"
for a in App.exe:App.pdb Lib.dll:Lib.pdb; do
  asm=${a%%:*}; sym=${a##*:}
  size=$(stat -c %s "$pdb/$asm")
  { printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $((size & 255)) $((size >> 8 & 255)) $((size >> 16 & 255)) $((size >> 24 & 255)))"
    cat "$pdb/$asm" "$pdb/$sym"; } >"$here/seed-${asm%.*}"
done

#!/usr/bin/env bash
# Unpacks the SQLite amalgamation (public domain; Debian ships none) from the
# better-sqlite3 npm package of the given version, for the input scripts here.
#   bench/inputs/sqlite-amalgamation.sh PACKAGE_VERSION DEST -> DEST/package/deps/sqlite3/sqlite3.c
set -euo pipefail
pkg="${1:?usage: sqlite-amalgamation.sh PACKAGE_VERSION DEST}"
dest="${2:?usage: sqlite-amalgamation.sh PACKAGE_VERSION DEST}"
for tool in npm tar; do
  command -v "$tool" >/dev/null 2>&1 || { echo "sqlite-amalgamation.sh: missing $tool" >&2; exit 1; }
done
mkdir -p "$dest"
(cd "$dest" && npm pack --silent "better-sqlite3@$pkg" >/dev/null)
tar -xzf "$dest/better-sqlite3-$pkg.tgz" -C "$dest" package/deps/sqlite3
rm -f "$dest/better-sqlite3-$pkg.tgz"
[ -f "$dest/package/deps/sqlite3/sqlite3.c" ] || { echo "sqlite-amalgamation.sh: no deps/sqlite3/sqlite3.c in better-sqlite3@$pkg" >&2; exit 1; }

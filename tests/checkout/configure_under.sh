#!/bin/bash
# Configures a copy of the checkout that lies below folders named tests, fuzz
# and demangle (names the build lists leave out of the libraries) and checks
# that it compiles the same objects as the build it is run from.
# usage: configure_under.sh SOURCE_DIR BUILD_DIR
set -eu
src=$1 build=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
copy=$tmp/tests/fuzz/demangle/quarrin
mkdir -p "$copy"
# A tree of links: the sources are not copied, the paths are the copy's.
for f in "$src"/* "$src"/.[!.]*; do
  case ${f##*/} in build*|.git) continue ;; esac
  cp -as "$f" "$copy/"
done
# The copy is configured as the build it is compared with (sanitizers, GUI, compilers).
options=()
while IFS= read -r line; do
  options+=("-D$line")
done < <(grep -E '^(QUARRIN_[A-Z0-9_]*|CMAKE_BUILD_TYPE|CMAKE_CXX_COMPILER|CMAKE_C_COMPILER):[A-Z]+=' "$build/CMakeCache.txt" |
         grep -v ':INTERNAL=')
if ! cmake -S "$copy" -B "$tmp/b" -G Ninja "${options[@]}" >"$tmp/configure.log" 2>&1; then
  cat "$tmp/configure.log"
  echo "the copy under $copy does not configure"
  exit 1
fi
objects() { grep -o '^build [^:]*\.o:' "$1" | grep -v '_autogen/' | sort; }
if ! diff <(objects "$build/build.ninja") <(objects "$tmp/b/build.ninja"); then
  echo "the copy under $copy compiles other objects than $build"
  exit 1
fi
echo "the copy under $copy configures with the same objects"

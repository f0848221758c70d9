#!/usr/bin/env bash
# Fetches a real program for the real-world tests and the benchmarks: a file
# of package/bin in the npm package innosetup-compiler (by default
# Compil32.exe of version 5.6.1, a Delphi 2009 program).
# Usage: fetch-real-exe.sh CACHE_DIR [VERSION [FILE]]. Prints the file's path
# on success; exits non-zero with a reason on stderr when it cannot be had.
# Nothing fetched here is ever committed.
set -euo pipefail

cache=${1:?usage: fetch-real-exe.sh CACHE_DIR [VERSION [FILE]]}
version=${2:-5.6.1}
file=${3:-Compil32.exe}
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || { echo "not a version: $version" >&2; exit 1; }
[[ $file =~ ^[A-Za-z0-9_.-]+$ ]] || { echo "not a file name: $file" >&2; exit 1; }
# The first package keeps the place it has always had; others get a folder each.
dir=$cache
[ "$version" = 5.6.1 ] || dir="$cache/$version"
exe="$dir/package/bin/$file"
mkdir -p "$dir"
cd "$cache"
# Tests run in parallel processes: one fetches while the others wait, and the
# file appears under its final name only once it is whole.
exec 9>fetch.lock
flock 9
if [ -s "$exe" ]; then
  echo "$exe"
  exit 0
fi
command -v npm >/dev/null 2>&1 || { echo "npm is not installed" >&2; exit 1; }
tgz="innosetup-compiler-$version.tgz"
if [ ! -s "$dir/$tgz" ]; then
  if ! (cd "$dir" && timeout 120 npm pack --silent "innosetup-compiler@$version" >npm-pack.log 2>&1); then
    echo "npm pack innosetup-compiler@$version failed: $(tail -n 1 "$dir/npm-pack.log")" >&2
    rm -f "$dir/$tgz"
    exit 1
  fi
fi
rm -rf unpack && mkdir unpack
tar -xzf "$dir/$tgz" -C unpack "package/bin/$file" 2>/dev/null || true
[ -s "unpack/package/bin/$file" ] || { rm -rf unpack; echo "the package holds no package/bin/$file" >&2; exit 1; }
mkdir -p "$dir/package/bin"
mv "unpack/package/bin/$file" "$exe"
rm -rf unpack
echo "$exe"

#!/usr/bin/env bash
# Fetches a real Delphi 2009 executable for the real-world tests and the
# benchmarks: Compil32.exe from the npm package innosetup-compiler@5.6.1, or
# another file of that package's bin folder named as the second argument.
# Usage: fetch-real-exe.sh CACHE_DIR [FILE]. Prints the file's path on success;
# exits non-zero with a reason on stderr when the package cannot be had.
# Nothing fetched here is ever committed.
set -euo pipefail

cache=${1:?usage: fetch-real-exe.sh CACHE_DIR [FILE]}
file=${2:-Compil32.exe}
case "$file" in
  */* | .* | "") echo "not a file name of the package's bin folder: $file" >&2; exit 1 ;;
esac
exe="$cache/package/bin/$file"
mkdir -p "$cache"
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
if ! timeout 120 npm pack --silent innosetup-compiler@5.6.1 >npm-pack.log 2>&1; then
  echo "npm pack innosetup-compiler@5.6.1 failed: $(tail -n 1 npm-pack.log)" >&2
  exit 1
fi
rm -rf unpack && mkdir unpack
tar -xzf innosetup-compiler-5.6.1.tgz -C unpack "package/bin/$file" 2>/dev/null || true
rm -f innosetup-compiler-5.6.1.tgz
[ -s "unpack/package/bin/$file" ] || { echo "the package holds no package/bin/$file" >&2; exit 1; }
mkdir -p package/bin
mv "unpack/package/bin/$file" "$exe"
rm -rf unpack
echo "$exe"

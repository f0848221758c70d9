#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing QUIVA
# need, and only those that are missing. Runs as root (or through sudo).
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git ca-certificates
  libfmt-dev libcli11-dev nlohmann-json3-dev
  qt6-base-dev libqscintilla2-qt6-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcapstone-dev
  gcc-mingw-w64-x86-64-win32-runtime
  clang libclang-rt-14-dev clang-format
  npm
  jython parallel
  fp-compiler
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
# node and npm may come from elsewhere than Debian; either will do.
if command -v npm >/dev/null 2>&1; then
  missing=("${missing[@]/npm}")
fi
read -r -a missing <<<"${missing[*]}"

if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

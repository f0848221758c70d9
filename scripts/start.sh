#!/usr/bin/env bash
# Installs what is missing, builds QUIVA and opens the bundled sample: in the
# window when a display exists, else as the command-line summary.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUIVA_BUILD_TESTS=OFF -DQUIVA_BUILD_BENCH=OFF
cmake --build build

sample=samples/quiva-sample.exe
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x build/src/gui/quiva ]; then
  exec build/src/gui/quiva "$sample"
fi
exec build/src/cli/quiva-cli info "$sample"

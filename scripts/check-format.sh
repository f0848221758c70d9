#!/usr/bin/env bash
# Fails when any C++ file of the tree differs from what clang-format makes of
# it (.clang-format at the top); `clang-format -i` on the named files fixes it.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z -- '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror

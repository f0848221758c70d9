#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer and warnings as errors, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
./scripts/check-format.sh
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUIVA_SANITIZE=ON -DQUIVA_WERROR=ON -DQUIVA_BUILD_BENCH=ON
cmake --build build-test
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-test --output-on-failure --timeout 600 -j2

# The fuzz targets, built with clang in a folder of their own: each replays its
# regression inputs and seed corpus, then runs a fixed number of mutations
# from a fixed seed, so the outcome does not depend on the machine or the day;
# any crash, sanitizer report, slow input or runaway memory fails the run.
./scripts/fuzz.sh --check

#!/usr/bin/env bash
# Installs what is missing, builds and runs every test (headless).
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
scripts/build.sh
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build/main --output-on-failure -j"$(nproc)" --timeout 600
# The core tests once more under AddressSanitizer and UndefinedBehaviorSanitizer.
BUILD_DIR=build/asan BUILD_TYPE=Debug scripts/build.sh -DVL_SANITIZE=ON -DVL_CORE_ONLY=ON
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir build/asan --output-on-failure -j"$(nproc)" --timeout 900

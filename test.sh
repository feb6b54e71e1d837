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
# The document, view and scout geometry tests, which take outside files, under the same sanitizers.
BUILD_DIR=build/asan-ui BUILD_TYPE=Debug TARGETS="test_document test_view test_mpr test_export" \
  scripts/build.sh -DVL_SANITIZE=ON -DVL_BENCH=OFF
for t in test_mpr test_export test_view test_document; do
  (cd build/asan-ui && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
     VL_SOURCE_DIR="$OLDPWD" timeout 900 "tests/$t")
done

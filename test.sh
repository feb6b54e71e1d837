#!/usr/bin/env bash
# Installs what is missing, builds and runs every test (headless). Fails when any test skips or
# is disabled: every peer tool is installed here, so a skip means a test silently did nothing.
set -euo pipefail
cd "$(dirname "$0")"

# ctest, failing also when it lists tests that did not run (gtest's skips show there as Skipped,
# disabled tests as Disabled, missing executables as Not Run).
run_ctest() {
  local log rc=0
  log=$(mktemp)
  ctest "$@" 2>&1 | tee "$log" || rc=$?
  if grep -q "The following tests did not run:" "$log"; then
    echo "test.sh: tests skipped or disabled (listed above; with CI=true each names what it lacks)" >&2
    rc=1
  fi
  rm -f "$log"
  return "$rc"
}
# A gtest executable run directly, failing also on a skipped or disabled test.
run_gtest() {
  local log rc=0
  log=$(mktemp)
  "$@" 2>&1 | tee "$log" || rc=$?
  if grep -qE '^\[  SKIPPED \]|YOU HAVE [0-9]+ DISABLED TESTS?' "$log"; then
    echo "test.sh: tests skipped or disabled in $*" >&2
    rc=1
  fi
  rm -f "$log"
  return "$rc"
}

# A gtest executable in one shard per core side by side, each failing as run_gtest does; the
# shards' output is shown when one fails.
run_gtest_sharded() {
  local n i rc=0 dir pids=()
  n=$(nproc)
  dir=$(mktemp -d)
  for ((i = 0; i < n; i++)); do
    GTEST_TOTAL_SHARDS=$n GTEST_SHARD_INDEX=$i run_gtest "$@" >"$dir/$i.log" 2>&1 &
    pids+=($!)
  done
  for i in "${!pids[@]}"; do
    if ! wait "${pids[$i]}"; then
      echo "test.sh: shard $i of $* failed:" >&2
      cat "$dir/$i.log"
      rc=1
    fi
  done
  grep -h "^\[  PASSED  \]" "$dir"/*.log | awk -v t="$*" '{s += $4} END {print t ": " s " tests passed"}'
  rm -rf "$dir"
  return "$rc"
}

scripts/deps.sh
scripts/build.sh
# Every library links only libraries below it.
tools/check_layers.py build/main
export QT_QPA_PLATFORM=offscreen
run_ctest --test-dir build/main --output-on-failure -j"$(nproc)" --timeout 600
# One tree under AddressSanitizer and UndefinedBehaviorSanitizer serves both runs below: every
# headless test, and the document, view, scout geometry, tag editor and processing command
# tests, which take outside files.
BUILD_DIR=build/asan BUILD_TYPE=Debug \
  TARGETS="vl_core_tests test_document test_document_app test_view test_view_app test_mpr test_mpr_app test_export test_ui test_app test_mediaui_app test_tagedit test_tagedit_app test_imgcmd test_batch" \
  scripts/build.sh -DVL_SANITIZE=ON -DVL_CORE_ONLY=OFF -DVL_BENCH=OFF
# The headless tests once more under the sanitizers.
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  run_ctest --test-dir build/asan -L '^core$' --output-on-failure -j"$(nproc)" --timeout 900
# The codec tests under ThreadSanitizer, frames being decoded side by side (the core only, no widgets).
BUILD_DIR=build/tsan TARGETS="test_pixeldata test_net test_mprcore" CC=clang CXX=clang++ scripts/build.sh -DVL_TSAN=ON
(cd build/tsan && TSAN_OPTIONS=halt_on_error=1 VL_SOURCE_DIR="$OLDPWD" run_gtest_sharded timeout 900 tests/test_pixeldata)
# The MPR reslicing: two plane workers over frames decoded on demand (native and JPEG), 50 times.
(cd build/tsan && TSAN_OPTIONS=halt_on_error=1 VL_SOURCE_DIR="$OLDPWD" run_gtest timeout 900 tests/test_mprcore \
   --gtest_filter='*ResliceSeries*' --gtest_repeat=50)
# The network sends and jobs of worker threads against the socket's thread (peers that are not started
# through QProcess, which this TSan runtime cannot follow).
(cd build/tsan && TSAN_OPTIONS=halt_on_error=1 VL_SOURCE_DIR="$OLDPWD" run_gtest_sharded timeout 900 tests/test_net \
   --gtest_filter='CStoreThreads.*:AssociateAcContexts.*:NetJobsInProcess*:NetReadFileBytes*')
# The document, view, scout geometry, tag editor and processing command tests under the same
# sanitizers.
for t in test_mpr test_mpr_app test_export test_view test_view_app test_document test_document_app test_tagedit \
         test_tagedit_app test_imgcmd test_batch; do
  (cd build/asan && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
     VL_SOURCE_DIR="$OLDPWD" run_gtest_sharded timeout 900 "tests/$t")
done
# The sortable list (its sort over texts that are no consistent order), the slider button and the
# folder tree (links, loops and unreadable folders).
(cd build/asan && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
   VL_SOURCE_DIR="$OLDPWD" run_gtest_sharded timeout 900 tests/test_ui \
     --gtest_filter='SortOrder.*:SortListCtrl.*:SliderRange.*:SliderButton.*:DirTree.*:SortStringArray.*:PropertyColor.*')
# The query dialogs closed with the main frame, the launchers, printers and system information.
(cd build/asan && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
   VL_SOURCE_DIR="$OLDPWD" run_gtest_sharded timeout 900 tests/test_app \
     --gtest_filter='LauncherTest.*:LauncherUrls.*:PrintersTest.*:SysInfo*')
# Commands run from the menu bar that rebuild it, close frames under them or open series from
# the DICOMDIR and folder dialogs.
(cd build/asan && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
   VL_SOURCE_DIR="$OLDPWD" run_gtest_sharded timeout 900 tests/test_app \
     --gtest_filter='CommandLifecycleTest.*:ShownDocumentTest.*')
# The modeless Open Study/Series window still open when the main frame and the program end.
(cd build/asan && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
   VL_SOURCE_DIR="$OLDPWD" run_gtest_sharded timeout 900 tests/test_mediaui_app --gtest_filter='OpenStudyTest.*')
# Each fuzz target replays its committed regression inputs, then fuzzes for 60 s from a fixed
# seed; fails on any finding.
scripts/fuzz.sh

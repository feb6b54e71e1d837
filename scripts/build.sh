#!/usr/bin/env bash
# Configures and builds into build/<type> (default Release with debug info); TARGETS limits
# the build to those targets.
set -euo pipefail
cd "$(dirname "$0")/.."
TYPE=${BUILD_TYPE:-RelWithDebInfo}
DIR=${BUILD_DIR:-build/main}
# Let clones in other folders share the compiler cache.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
# The precompiled headers are cacheable so (no source uses __DATE__ or __TIME__).
export CCACHE_SLOPPINESS=pch_defines,time_macros
cmake -S . -B "$DIR" -G Ninja -DCMAKE_BUILD_TYPE="$TYPE" "$@" >/dev/null
# shellcheck disable=SC2086
cmake --build "$DIR" ${TARGETS:+--target $TARGETS}

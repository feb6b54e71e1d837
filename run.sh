#!/usr/bin/env bash
# Installs what is missing, builds and starts the viewer: ./run.sh [FILE...]
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
scripts/build.sh
exec build/main/src/app/VLViewer "$@"

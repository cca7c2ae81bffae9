#!/usr/bin/env bash
# demo.sh BUILD_DIR DRIVE: builds without the tests, lays out the demo drive C: and starts
# the shell on it; after the shell has ended nothing more is printed.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/steps.sh
build=$1
drive=$2
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

build_shell() {
  scripts/configure.sh "$build" -DQUIRNET_TESTS=OFF &&
    cmake --build "$build" -j "$jobs"
}
step build "Building in $build" build_shell
step demo-drive "Laying out the demo drive in $drive" scripts/make-demo-drive.sh "$drive" "$build"
cd -- "$drive"
QUIRNET_DRIVE_C=$drive exec "$build/quirnet"

#!/usr/bin/env bash
# configure.sh BUILD_DIR [CMAKE_OPTION ...]: the build's one configure step, for the Makefile
# and the scripts alike; the options (-DQUIRNET_TESTS=OFF, a compiler, ...) come after.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
shift
exec cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"

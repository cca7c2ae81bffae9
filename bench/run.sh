#!/usr/bin/env bash
# The benchmark of QUIRNET beside its peers and of its players (see bench/README.md).
#   bench/run.sh [--build DIR] [--part shell|player|adlib|trak|all] [--only NAME,...] [--runs N] [--debug] ...
# DIR is the build folder (default $BUILD, else build); `make bench` builds it first.
# The other options go to both parts (bench/harness.py and bench/player.py).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${BUILD:-build}
part=all
rest=()
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --part) part=$2; shift 2 ;;
    *) rest+=("$1"); shift ;;
  esac
done
[[ $build = /* ]] || build=$PWD/$build
for exe in quirnet quirnet-songgen quirnet-player; do
  if [ ! -x "$build/$exe" ]; then
    echo "bench: $build/$exe is missing; run make build (or make bench)" >&2
    exit 2
  fi
done
out=$build/bench
mkdir -p "$out"
cc -O2 -Wall -Wextra -o "$out/vtscreen" "$here/vtscreen.c" -lvterm
cc -O2 -Wall -Wextra -o "$out/ref" "$here/ref.c" -ltinfo
# shellcheck disable=SC2046
c++ -O2 -Wall -Wextra -o "$out/decode" "$here/decode.cpp" $(pkg-config --cflags --libs adplug libopenmpt)
status=0
if [ "$part" = all ] || [ "$part" = shell ]; then
  python3 "$here/harness.py" --build "$build" --vtscreen "$out/vtscreen" --ref "$out/ref" \
    --json "$out/results.json" ${rest[@]+"${rest[@]}"} || status=$?
  echo
fi
if [ "$part" = all ] || [ "$part" = player ] || [ "$part" = adlib ]; then
  # The AdLib songs' own figures: emulators, the level after a seek, a mute's new render.
  cmake --build "$build" --target quirnet-adlib-bench >/dev/null && "$build/quirnet-adlib-bench" || status=$?
  echo
fi
if [ "$part" = all ] || [ "$part" = player ]; then
  python3 "$here/player.py" --build "$build" --vtscreen "$out/vtscreen" --decode "$out/decode" \
    --json "$out/player.json" ${rest[@]+"${rest[@]}"} || status=$?
  echo
fi
if [ "$part" = all ] || [ "$part" = trak ]; then
  if [ -x "$build/quirnet-frame-bench" ]; then "$build/quirnet-frame-bench" 20 || status=$?; echo; fi
  python3 "$here/trak_keys.py" --build "$build" --vtscreen "$out/vtscreen" --json "$out/trak.json" \
    ${rest[@]+"${rest[@]}"} || status=$?
fi
exit $status

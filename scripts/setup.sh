#!/usr/bin/env bash
# Installs the Debian packages QUIRNET needs that this machine lacks.
#   setup.sh demo   what building and playing needs
#   setup.sh test   that, plus what the tests need
set -euo pipefail

# libncurses-dev brings libtinfo (the terminfo layer) and its pkg-config file.
build=(cmake make g++ pkg-config libncurses-dev)
players=(libadplug-dev libopenmpt-dev libsdl2-dev)
tests=(googletest libgtest-dev libvterm-dev tmux sox clang libclang-rt-14-dev pulseaudio pulseaudio-utils)

want=("${build[@]}" "${players[@]}")
case "${1:-demo}" in
  demo) ;;
  test) want+=("${tests[@]}") ;;
  bench) want+=("${tests[@]}" opencubicplayer mc python3) ;;
  *) echo "usage: $0 demo|test|bench" >&2; exit 2 ;;
esac

missing=()
for p in "${want[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"

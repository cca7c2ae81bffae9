#!/usr/bin/env bash
# Installs the Debian packages QUIRNET needs that this machine lacks, in one line.
#   setup.sh demo      building and playing
#   setup.sh test      that, plus what the tests use
#   setup.sh package   that, plus what building the Debian package uses
#   setup.sh format    what lays the code out (clang-format)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/steps.sh

# libncurses-dev brings libtinfo (the terminfo layer) and its pkg-config file.
build=(cmake make g++ pkg-config libncurses-dev)
players=(libadplug-dev libopenmpt-dev libsdl2-dev libpulse-dev)
# libgtest-dev and libvterm-dev: the unit and terminal tests; pulseaudio and its utilities:
# the private sound server of the live-sound tests; pipewire, pipewire-pulse, wireplumber and
# dbus-daemon: the other one they run against, as Debian's desktops run it (in a D-Bus session
# of its own); clang and its runtimes: the fuzz targets; man-db and groff-base: rendering the
# manual page; dpkg-dev and file: the package's dependencies from the linked libraries
# (dpkg-shlibdeps); tecnoballz-data: real game modules of several sub-songs each, for the
# module seek's test.
tests=(libgtest-dev libvterm-dev pulseaudio pulseaudio-utils pipewire pipewire-pulse wireplumber dbus-daemon clang
  libclang-rt-dev man-db groff-base dpkg-dev file tecnoballz-data)
package=(dpkg-dev file)
format=(clang-format)

want=("${build[@]}" "${players[@]}")
case "${1:-demo}" in
  demo) ;;
  test) want+=("${tests[@]}") ;;
  package) want+=("${package[@]}") ;;
  format) want=("${format[@]}") ;;
  bench) want+=("${tests[@]}" opencubicplayer mc python3 strace adplay openmpt123 pulseaudio pulseaudio-utils libadplug-dev libopenmpt-dev) ;;
  *) echo "usage: $0 demo|test|package|format|bench" >&2; exit 2 ;;
esac

missing=()
for p in "${want[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "Debian packages: all there"
  exit 0
fi

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
install_packages() {
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -q &&
    "${sudo[@]}" apt-get install -y -q --no-install-recommends "$@"
}
# sudo may need to ask for a password: ask before the step's output goes to its log.
if [ ${#sudo[@]} -gt 0 ]; then sudo -v; fi
step setup "Installing Debian packages: ${missing[*]}" install_packages "${missing[@]}"

#!/usr/bin/env bash
# make-demo-drive.sh DIR [BUILD_DIR]
# Lays out a demo drive C: in DIR: adlib/ with the two AdLib players, the instrument bank
# and ROL and MUS songs (one MUS without its timbre bank, which the shell does not list),
# trakblas/ with the module player and modules, one under a long host name. The players
# are links to BUILD_DIR/quirnet-player; the songs are made by quirnet-songgen. Running it
# again gives the same drive.
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 DIR [BUILD_DIR]" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd -P)
. "$here/players-common.sh"
find_programs "${2:-$here/../build}"

drive=$1
adlib=$drive/adlib
trakblas=$drive/trakblas
mkdir -p -- "$adlib" "$trakblas"

ln -sfn -- "$player" "$adlib/playrol.exe"
ln -sfn -- "$player" "$adlib/play.exe"
ln -sfn -- "$player" "$trakblas/trak.exe"

# The player finds the bank by its DOS name in any case; the shell lists it as STANDARD.BNK.
"$songgen" bnk "$adlib/standard.bnk"
for song in fanfare journey sunrise; do
  "$songgen" rol "$adlib/$song.rol"
done
for song in lullaby march waltz; do
  "$songgen" mus "$adlib/$song.mus"
  "$songgen" snd "$adlib/$song.snd"
done
"$songgen" mus "$adlib/orphan.mus"
rm -f -- "$adlib/orphan.snd"

for song in chipper groove "Monkey Island Theme"; do
  "$songgen" mod "$trakblas/$song.mod"
done

echo "Demo drive C: laid out in $drive"

// The ROL check made before libadplug parses a song: the library reads on past the end of a
// cut file as if zeros followed, sizes its event lists from signed counts and feeds the tempo,
// volume and pitch values straight into float-to-integer conversions and its timer.
#pragma once

#include "player/song/song_files.h"

namespace player {

// Every voice's sections lie whole inside the file, and the figures the library computes
// from them stay within what a song can mean: counts and times that its 16-bit arithmetic
// keeps, notes it has a frequency for, volumes 0 to 1, pitch bends 0 to 2, and a tick rate
// (basic tempo, every tempo multiplier) of 1 to 10 000 ticks a second.
bool RolIsWhole(const Bytes& song);

}  // namespace player

// The MUS check made before libadplug parses a song: its loader takes the header's data size
// to new[] and its command interpreter reads on past the data wherever a command, a delay or
// a system message runs over the end, so the whole command stream is walked here first.
#pragma once

#include <vector>

#include "player/song/song_files.h"

namespace player {

struct MusWalk {
    bool Whole = false;
    // The timbre numbers the song's program changes ask for, each once, in the order met.
    std::vector<unsigned> Programs;
};

// The header's fields within the file and non-zero where the library needs them, the data
// a chain of delays and known commands that each end inside the data, running status only
// after a status byte, data bytes below 0x80, the stop byte or the data's end after a
// command, and a tick rate (basic tempo, every tempo multiplier) of 1 to 10 000 a second.
// A song followed by an IMPlay timbre list is not one: it takes no SND bank.
MusWalk WalkMus(const Bytes& song);

}  // namespace player

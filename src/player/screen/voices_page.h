// playrol.exe's and play.exe's own pages, in the shell's look: the voices (Tab) and the keys
// (h, ? or F1). Everything else they leave to the shell's screen.
#pragma once

#include <string>

#include "platform/platform.h"
#include "player/screen/play_status.h"
#include "player/song/song.h"

namespace player {

// The whole page: the song's name, kind and emulator, the time with a bar, one row per voice
// (instrument, note, level, muted, the cursor), and the line of keys with answer (the last
// key's words, empty for none) at its right.
void DrawVoicesPage(platform::Page& page, const std::string& songName, const SongFacts& facts,
                    const SongPosition& heard, const PlayStatus& status, const std::string& answer);

// The keys in a box over the middle of whatever the page shows.
void DrawAdlibHelp(platform::Page& page);

// A MIDI note as "C-4", "F#2"; empty for none.
std::string NoteName(int note);

}  // namespace player

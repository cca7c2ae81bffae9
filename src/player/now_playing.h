// trak.exe's now-playing screen: the whole 80 x 25 page in the shell's look, with the song's
// DOS name, the module's title, format and channels, order / pattern / row, elapsed and
// total time with a bar, and a level meter per channel.
#pragma once

#include <string>

#include "platform/platform.h"
#include "player/song.h"

namespace player {

// The parts that stay the same while the song plays.
void DrawNowPlayingFrame(platform::Page& page, const std::string& songName, const SongFacts& facts);
// The parts that move.
void DrawNowPlayingPosition(platform::Page& page, const SongFacts& facts, const SongPosition& position);

// UTF-8 text as code page 437 bytes; characters it lacks become "?".
std::string ToCp437(const std::string& utf8);
// "m:ss", or "h:mm:ss" from an hour on.
std::string ClockText(double seconds);

}  // namespace player

// trak.exe's now-playing screen: the whole 80 x 25 page in the shell's look, with the song's
// DOS name, the module's title, format and channels, order / pattern / row, elapsed and
// total time with a bar; below them either a level meter per channel over the pattern as it
// plays, or (Tab) the module's names and message; the keys and the status on the bottom line.
#pragma once

#include <string>

#include "platform/platform.h"
#include "player/screen/module_text.h"
#include "player/screen/pattern_view.h"
#include "player/song/song.h"

namespace player {

enum class NowPlayingView { Pattern, Texts };

// The parts that stay the same while the song plays in this view; drawn at the start and
// again when the view changes.
void DrawNowPlayingFrame(platform::Page& page, const std::string& songName, const SongFacts& facts,
                         const ModuleTexts& texts, NowPlayingView view);
// The parts that move: position, time, and in the pattern view the meters and the pattern
// (pattern: the one position.Pattern names, see FormatPattern); the bottom line. True when
// a cell changed: only then is a frame worth sending.
bool DrawNowPlayingPosition(platform::Page& page, const SongFacts& facts, const SongPosition& position,
                            const PatternText& pattern, const PlayStatus& status, NowPlayingView view);

// UTF-8 text as code page 437 bytes; characters it lacks become "?".
std::string ToCp437(const std::string& utf8);
// "m:ss", or "h:mm:ss" from an hour on (at most 99:59:59); 0:00 for a time that is not a number.
std::string ClockText(double seconds);

}  // namespace player

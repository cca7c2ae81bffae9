// What a module holds as text, read through libopenmpt and made safe for the page: its
// patterns as the library writes their cells, its sample or instrument names and its
// message (module_data.h).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "player/song/module_data.h"

struct openmpt_module;

namespace player {

// Module text (UTF-8 from the library) as code page 437: control bytes become blanks,
// at most maxLength bytes.
std::string SafeModuleText(const std::string& utf8, std::size_t maxLength);

// The cells of pattern as the library formats them, every channel up to
// MaxFormattedChannels; a MOD's without the volume column, which it never fills.
PatternText FormatPattern(openmpt_module* mod, int pattern);

// The names and the message. The message is the module's own ("message_raw"): the
// library's plain "message" stands in the sample names when there is none, which the
// names already show.
ModuleTexts ReadModuleTexts(openmpt_module* mod);

// Message text as lines: split at line ends, each made safe, trailing blank lines dropped.
std::vector<std::string> MessageLines(const std::string& utf8);

}  // namespace player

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

// The cells of pattern as the library formats them, a MOD's without the volume column,
// which it never fills. columns: the room the view has for cells; each channel takes
// CellWidth + 1 of it. The channels formatted are those from firstChannel that fit (from an
// earlier one when fewer follow it): formatting is the costly part of a frame, so a module of
// many channels costs no more than one of a few.
PatternText FormatPattern(openmpt_module* mod, int pattern, int firstChannel, int columns);

// The names and the message. The message is the module's own ("message_raw"): the
// library's plain "message" stands in the sample names when there is none, which the
// names already show.
ModuleTexts ReadModuleTexts(openmpt_module* mod);

// Message text as lines: split at line ends, each made safe, trailing blank lines dropped.
std::vector<std::string> MessageLines(const std::string& utf8);

}  // namespace player

// What a module holds as text, read through libopenmpt and made safe for the page: its
// patterns as the library writes their cells, its sample or instrument names and its
// message. Every text is code page 437 without control bytes and of bounded length,
// whatever the module holds.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct openmpt_module;

namespace player {

// Bounds on what is kept of a module; more is never shown.
constexpr int MaxPatternRows = 1024;
constexpr int MaxCellWidth = 32;
constexpr std::size_t MaxNameLength = 64;
constexpr std::size_t MaxNames = 256;
constexpr std::size_t MaxMessageLines = 256;
constexpr std::size_t MaxMessageLineLength = 80;

// Module text (UTF-8 from the library) as code page 437: control bytes become blanks,
// at most maxLength bytes.
std::string SafeModuleText(const std::string& utf8, std::size_t maxLength);

// One pattern's cells, formatted once when the pattern begins to play.
struct PatternText {
    int Pattern = -1;  // -1: nothing formatted
    int Rows = 0;
    int Channels = 0;   // the module's
    int Shown = 0;      // the first Shown channels are formatted: all, up to MaxFormattedChannels
    int CellWidth = 0;  // every cell is exactly this wide
    std::vector<std::string> Cells;       // Rows x Shown, row by row
    std::vector<std::string> Highlights;  // the library's highlight letter for each byte of Cells
};

// More channels than any format holds are not formatted.
constexpr int MaxFormattedChannels = 256;

// The cells of pattern as the library formats them; a MOD's without the volume column,
// which it never fills.
PatternText FormatPattern(openmpt_module* mod, int pattern);

struct ModuleTexts {
    bool Instruments = false;           // the names are instruments' (else samples')
    std::vector<std::string> Names;     // by number from 1; blank names at the end dropped
    std::vector<std::string> Message;   // the module's own message, by line; empty when none
};

// The names and the message. The message is the module's own ("message_raw"): the
// library's plain "message" stands in the sample names when there is none, which the
// names already show.
ModuleTexts ReadModuleTexts(openmpt_module* mod);

// Message text as lines: split at line ends, each made safe, trailing blank lines dropped.
std::vector<std::string> MessageLines(const std::string& utf8);

}  // namespace player

// What a module shows besides its position, as the module song hands it to the screens:
// one pattern's cells and the module's names and message. Every text is code page 437
// without control bytes and of bounded length, whatever the module holds (module_text.h
// makes them so).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace player {

// Bounds on what is kept of a module; more is never shown.
constexpr int MaxPatternRows = 1024;
constexpr int MaxCellWidth = 32;
constexpr std::size_t MaxNameLength = 64;
constexpr std::size_t MaxNames = 256;
constexpr std::size_t MaxMessageLines = 256;
constexpr std::size_t MaxMessageLineLength = 80;

// One pattern's cells, formatted once when the pattern begins to play.
struct PatternText {
    int Pattern = -1;  // -1: nothing formatted
    int Rows = 0;
    int Channels = 0;  // the module's
    int First = 0;     // the channels First to First + Shown - 1 are formatted: as many as fit
    int Shown = 0;
    int CellWidth = 0;                    // every cell is exactly this wide
    std::vector<std::string> Cells;       // Rows x Shown, row by row
    std::vector<std::string> Highlights;  // the library's highlight letter for each byte of Cells
};

struct ModuleTexts {
    bool Instruments = false;          // the names are instruments' (else samples')
    std::vector<std::string> Names;    // by number from 1; blank names at the end dropped
    std::vector<std::string> Message;  // the module's own message, by line; empty when none
};

}  // namespace player

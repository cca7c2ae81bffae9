// How an attribute byte looks on a terminal of a given colour depth. Pure: the
// display turns the look into terminfo sequences.
#pragma once

#include <cstdint>

namespace vt {

enum class ColourDepth {
    None,     // no colour: read as a monochrome adapter reads attributes
    Eight,    // ANSI 0-7, bright foreground as bold
    Sixteen,  // ANSI 0-15
    Palette,  // xterm 256-colour palette
    Direct,   // colour numbers are 0xRRGGBB
};

// The depth a terminal offers, from its terminfo colour count and RGB flag.
ColourDepth DepthFor(int colours, bool rgb);

struct CellLook {
    int Foreground = -1;  // terminal colour number; -1 is the terminal's default
    int Background = -1;
    bool Bold = false;
    bool Underline = false;
    bool Reverse = false;
    bool Invisible = false;  // drawn as a blank
};

// The 16 CGA colours as 0xRRGGBB.
inline constexpr std::uint32_t CgaRgb[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// The xterm palette entry nearest to a colour, from the 6x6x6 cube and the grey ramp
// only: entries 0-15 follow the terminal's theme.
int NearestPaletteEntry(std::uint32_t rgb);

// CGA counts blue as 1 and red as 4, ANSI the other way round.
int CgaToAnsi(int cga);

// The blink bit (7) is ignored; 0x07 is always the terminal's own default look.
CellLook LookOf(std::uint8_t attr, ColourDepth depth);

}  // namespace vt

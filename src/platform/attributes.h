// The colours of the shell's screens, one set for the shell and the player alike.
// Attributes: background in the high nibble, foreground in the low one.
#pragma once

#include <cstdint>

constexpr std::uint8_t AttrBase = 0x13;       // cyan on blue
constexpr std::uint8_t AttrFrame = 0x17;      // light grey on blue
constexpr std::uint8_t AttrTitle = 0x1E;      // yellow on blue
constexpr std::uint8_t AttrHighlight = 0x70;  // black on light grey

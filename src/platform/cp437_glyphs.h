// The code page 437 characters the screens draw with, by name: in a page's cells they are
// glyphs (arrows, blocks, frame lines), whatever the same byte means to a terminal.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

namespace platform::glyph {

constexpr std::uint8_t Notes = 14;  // two quavers: the volume
constexpr std::uint8_t TriangleLeft = 17;
constexpr std::uint8_t ArrowUp = 24;
constexpr std::uint8_t ArrowDown = 25;
constexpr std::uint8_t ArrowRight = 26;
constexpr std::uint8_t ArrowLeft = 27;

constexpr std::uint8_t LightShade = 176;
constexpr std::uint8_t FullBlock = 219;
constexpr std::uint8_t LowerHalfBlock = 220;

// The single-line frame.
constexpr std::uint8_t Vertical = 179;
constexpr std::uint8_t TeeLeft = 180;  // ┤: a rule meets the right side
constexpr std::uint8_t CornerTopRight = 191;
constexpr std::uint8_t CornerBottomLeft = 192;
constexpr std::uint8_t TeeDown = 194;   // ┬
constexpr std::uint8_t TeeRight = 195;  // ├: a rule meets the left side
constexpr std::uint8_t Horizontal = 196;
constexpr std::uint8_t CornerBottomRight = 217;
constexpr std::uint8_t CornerTopLeft = 218;

// Glyphs as text, for writing among letters.
inline std::string Text(std::initializer_list<std::uint8_t> glyphs) {
    std::string text;
    for (std::uint8_t g : glyphs) text += static_cast<char>(g);
    return text;
}

}  // namespace platform::glyph

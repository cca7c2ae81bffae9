// Code page 437 against Unicode: the glyph each byte shows as, and the byte a typed
// character stands for.
#pragma once

#include <cstddef>
#include <cstdint>

namespace posix {

// The glyph of a code page 437 byte. 0 shows as a blank; the control range shows
// the PC's glyphs (17 is U+25C4, 24 U+2191) since the page holds characters, not controls.
char32_t Cp437Glyph(std::uint8_t ch);

// The byte from 128 to 255 whose glyph is the character, or -1. ASCII and the glyphs
// of the control range give -1 too: a typed character must never turn into a control byte.
int Cp437FromUnicode(char32_t character);

// UTF-8 of a character into out (room for 4); returns the byte count, 0 when the
// character cannot be encoded.
std::size_t EncodeUtf8(char32_t character, char* out);

}  // namespace posix

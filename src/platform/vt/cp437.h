// Code page 437 against Unicode: the glyph each byte shows as, and the byte a typed
// character stands for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vt {

// The glyph of a code page 437 byte. 0 shows as a blank; the control range shows
// the PC's glyphs (17 is U+25C4, 24 U+2191) since the page holds characters, not controls.
char32_t Cp437Glyph(std::uint8_t ch);

// The byte from 128 to 255 whose glyph is the character, or -1. ASCII and the glyphs
// of the control range give -1 too: a typed character must never turn into a control byte.
int Cp437FromUnicode(char32_t character);

// UTF-8 of a character into out (room for 4); returns the byte count, 0 when the
// character cannot be encoded.
std::size_t EncodeUtf8(char32_t character, char* out);

// The one UTF-8 reader, a byte at a time (typed keys and text from outside alike).
// Overlong forms, surrogates and values past U+10FFFF are no character.
class Utf8Reader {
public:
    // A byte of 0x80 or more that may start a character; false when none starts so.
    bool Start(std::uint8_t lead);
    enum class Step { More, Done, Broken };
    // A byte after the start. Done: the character is whole (Valid tells whether it is
    // one). Broken: the byte is no continuation and was not taken.
    Step Next(std::uint8_t byte);
    char32_t Character() const { return Value; }
    bool Valid() const;

private:
    char32_t Value = 0;
    int ContinuationsLeft = 0;
    char32_t Smallest = 0;  // below this the encoding was overlong
};

// Text from outside (a song's title) as code page 437 bytes for the page: printable
// ASCII as it is, controls as blanks, characters the code page lacks, broken sequences
// and DEL as '?'.
std::string Cp437FromUtf8(std::string_view utf8);

}  // namespace vt

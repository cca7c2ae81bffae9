#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <set>
#include <string>

#include "platform/vt/cp437.h"

namespace {

using vt::Cp437FromUnicode;
using vt::Cp437Glyph;

std::string Utf8(char32_t c) {
    char buffer[4];
    return std::string(buffer, vt::EncodeUtf8(c, buffer));
}

TEST(Cp437, GlyphsTheShellDraws) {
    const struct {
        int byte;
        const char* glyph;
    } cases[] = {
        {196, "─"}, {179, "│"}, {218, "┌"}, {191, "┐"}, {192, "└"}, {217, "┘"}, {195, "├"},
        {180, "┤"}, {24, "↑"},  {25, "↓"},  {17, "◄"},  {0, " "},   {1, "☺"},   {7, "•"},
        {13, "♪"},  {127, "⌂"}, {32, " "},  {'A', "A"}, {'~', "~"}, {128, "Ç"}, {130, "é"},
        {176, "░"}, {219, "█"}, {205, "═"}, {225, "ß"}, {227, "π"}, {254, "■"}, {255, "\u00a0"},
    };
    for (const auto& c : cases) EXPECT_EQ(Utf8(Cp437Glyph(static_cast<std::uint8_t>(c.byte))), c.glyph) << c.byte;
}

TEST(Cp437, EveryByteHasItsOwnGlyphOneColumnWide) {
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    std::set<char32_t> seen;
    for (int b = 1; b < 256; ++b) {
        const char32_t g = Cp437Glyph(static_cast<std::uint8_t>(b));
        EXPECT_TRUE(seen.insert(g).second) << "byte " << b << " repeats a glyph";
        EXPECT_EQ(wcwidth(static_cast<wchar_t>(g)), 1) << "byte " << b;
    }
    std::setlocale(LC_CTYPE, "C");
}

TEST(Cp437, TypedCharactersComeBackAsTheirByte) {
    for (int b = 128; b < 256; ++b) EXPECT_EQ(Cp437FromUnicode(Cp437Glyph(static_cast<std::uint8_t>(b))), b);
    EXPECT_EQ(Cp437FromUnicode(U'β'), 225);
    EXPECT_EQ(Cp437FromUnicode(U'μ'), 230);
    EXPECT_EQ(Cp437FromUnicode(U'€'), -1);
    EXPECT_EQ(Cp437FromUnicode(U'A'), -1);
    EXPECT_EQ(Cp437FromUnicode(U'◄'), -1);  // a glyph of the control range
    EXPECT_EQ(Cp437FromUnicode(U'⌂'), -1);
}

TEST(Cp437, Utf8Encoding) {
    EXPECT_EQ(Utf8(U'A'), "A");
    EXPECT_EQ(Utf8(U'é'), "\xc3\xa9");
    EXPECT_EQ(Utf8(U'─'), "\xe2\x94\x80");
    EXPECT_EQ(Utf8(U'\U0001F600'), "\xf0\x9f\x98\x80");
    EXPECT_EQ(Utf8(0xD800), "");
    EXPECT_EQ(Utf8(0x110000), "");
}

// Text from outside onto the page: each row one input, its page bytes.
TEST(Cp437, Utf8TextToPageBytes) {
    const struct {
        std::string utf8, page;
    } cases[] = {
        {"Song 1", "Song 1"},
        {"caf\xc3\xa9", "caf\x82"},                // in the code page
        {"\xe2\x94\x80\xe2\x96\x88", "\xc4\xdb"},  // box and block
        {"a\tb\nc", "a b c"},                      // controls as blanks
        {"\x7f", "?"},
        {"\xe2\x82\xac", "?"},  // not in the code page
        {"\xe2\x98\xba", "?"},  // a glyph of the control range stays no control
        {"\xff"
         "A",
         "?A"},  // a byte UTF-8 never uses
        {"\x80"
         "A",
         "?A"},  // a stray continuation
        {"\xc3"
         "A",
         "?A"},                     // broken off: the next byte starts afresh
        {"x\xe2\x94", "x?"},        // cut short at the end
        {"\xc0\xaf", "??"},         // overlong
        {"\xed\xa0\x80", "?"},      // a surrogate
        {"\xf4\x90\x80\x80", "?"},  // past U+10FFFF
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(vt::Cp437FromUtf8(c.utf8), c.page) << c.utf8;
}

}  // namespace

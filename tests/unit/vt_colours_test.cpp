#include <gtest/gtest.h>

#include "platform/vt/colours.h"

namespace {

using vt::CellLook;
using vt::ColourDepth;
using vt::LookOf;

TEST(Colours, CgaAndAnsiCountRedAndBlueTheOtherWayRound) {
    const int ansi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    for (int cga = 0; cga < 16; ++cga) EXPECT_EQ(vt::CgaToAnsi(cga), ansi[cga]) << cga;
}

TEST(Colours, NearestEntriesOfTheXtermPalette) {
    // Worked out by hand from the cube levels 0 95 135 175 215 255 and the greys 8 + 10n.
    const int expected[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
    for (int cga = 0; cga < 16; ++cga) EXPECT_EQ(vt::NearestPaletteEntry(vt::CgaRgb[cga]), expected[cga]) << cga;
}

TEST(Colours, DepthFromTheTerminalDescription) {
    EXPECT_EQ(vt::DepthFor(-1, false), ColourDepth::None);
    EXPECT_EQ(vt::DepthFor(0, false), ColourDepth::None);
    EXPECT_EQ(vt::DepthFor(8, false), ColourDepth::Eight);
    EXPECT_EQ(vt::DepthFor(16, false), ColourDepth::Sixteen);
    EXPECT_EQ(vt::DepthFor(88, false), ColourDepth::Sixteen);
    EXPECT_EQ(vt::DepthFor(256, false), ColourDepth::Palette);
    EXPECT_EQ(vt::DepthFor(0x1000000, true), ColourDepth::Direct);
}

bool Plain(const CellLook& l) {
    return l.Foreground == -1 && l.Background == -1 && !l.Bold && !l.Underline && !l.Reverse && !l.Invisible;
}

TEST(Colours, LightGreyOnBlackIsTheTerminalsOwnLookAtEveryDepth) {
    for (ColourDepth depth :
         {ColourDepth::None, ColourDepth::Eight, ColourDepth::Sixteen, ColourDepth::Palette, ColourDepth::Direct}) {
        EXPECT_TRUE(Plain(LookOf(0x07, depth)));
        EXPECT_TRUE(Plain(LookOf(0x87, depth)));  // blinking
    }
    // Black on black is a colour like any other, not the default.
    EXPECT_EQ(LookOf(0x00, ColourDepth::Sixteen).Foreground, 0);
}

TEST(Colours, TheShellsAttributesAtEachDepth) {
    const struct {
        std::uint8_t attr;
        ColourDepth depth;
        int fg, bg;
        bool bold;
    } cases[] = {
        {0x13, ColourDepth::Palette, 37, 19, false},   // cyan on blue
        {0x17, ColourDepth::Palette, 248, 19, false},  // light grey on blue
        {0x1E, ColourDepth::Palette, 227, 19, false},  // yellow on blue
        {0x70, ColourDepth::Palette, 16, 248, false},  // black on light grey
        {0x1E, ColourDepth::Sixteen, 11, 4, false},
        {0x13, ColourDepth::Sixteen, 6, 4, false},
        {0x4C, ColourDepth::Sixteen, 9, 1, false},  // light red on red
        {0x1E, ColourDepth::Eight, 3, 4, true},     // bright as bold
        {0x70, ColourDepth::Eight, 0, 7, false},
        {0xC1, ColourDepth::Eight, 4, 1, false},  // blink bit left out of the background
        {0x1E, ColourDepth::Direct, 0xFFFF55, 0x0000AA, false},
        {0x70, ColourDepth::Direct, 8, 0xAAAAAA, false},  // black kept off the theme's colour 0
    };
    for (const auto& c : cases) {
        const CellLook look = LookOf(c.attr, c.depth);
        EXPECT_EQ(look.Foreground, c.fg) << std::hex << int(c.attr);
        EXPECT_EQ(look.Background, c.bg) << std::hex << int(c.attr);
        EXPECT_EQ(look.Bold, c.bold) << std::hex << int(c.attr);
        EXPECT_FALSE(look.Reverse || look.Underline || look.Invisible);
    }
}

TEST(Colours, WithoutColourAttributesReadAsOnAMonochromeAdapter) {
    const struct {
        std::uint8_t attr;
        bool bold, underline, reverse, invisible;
    } cases[] = {
        {0x70, false, false, true, false},  // the highlight bar
        {0xF0, false, false, true, false},  {0x78, true, false, true, false},   {0x0F, true, false, false, false},
        {0x01, false, true, false, false},  {0x09, true, true, false, false},   {0x00, false, false, false, true},
        {0x17, false, false, false, false}, {0x13, false, false, false, false}, {0x1E, true, false, false, false},
    };
    for (const auto& c : cases) {
        const CellLook look = LookOf(c.attr, ColourDepth::None);
        EXPECT_EQ(look.Foreground, -1);
        EXPECT_EQ(look.Background, -1);
        EXPECT_EQ(look.Bold, c.bold) << std::hex << int(c.attr);
        EXPECT_EQ(look.Underline, c.underline) << std::hex << int(c.attr);
        EXPECT_EQ(look.Reverse, c.reverse) << std::hex << int(c.attr);
        EXPECT_EQ(look.Invisible, c.invisible) << std::hex << int(c.attr);
    }
}

}  // namespace

#include "shell_fixture.h"

namespace {

using TextScreenTest = ShellTest;

TEST_F(TextScreenTest, FrameReachingTheBottomRightCornerDoesNotScroll) {
    P->Video.Colour.At(1, 1) = {'X', 0x07};
    CurrentAttr = AttrFrame;
    MoveCursor(1, 4);
    DrawBox(79, 21, AttrFrame);
    EXPECT_EQ(P->Video.CharAt(80, 25), 217);
    EXPECT_EQ(P->Video.CharAt(1, 25), 192);
    EXPECT_EQ(P->Video.CharAt(1, 1), 'X');  // nothing moved up
    EXPECT_EQ(P->Video.CharAt(1, 4), 218);
}

TEST_F(TextScreenTest, DrawBoxCellsCursorAndAttribute) {
    CurrentAttr = AttrBase;
    MoveCursor(2, 6);
    DrawBox(37, 18, 0x42);
    EXPECT_EQ(P->Video.CharAt(2, 6), 218);
    EXPECT_EQ(P->Video.CharAt(39, 6), 191);
    EXPECT_EQ(P->Video.CharAt(2, 24), 192);
    EXPECT_EQ(P->Video.CharAt(39, 24), 217);
    for (int c = 3; c <= 38; ++c) {
        EXPECT_EQ(P->Video.CharAt(c, 6), 196);
        EXPECT_EQ(P->Video.AttrAt(c, 24), AttrBase);
    }
    for (int r = 7; r <= 23; ++r) {
        EXPECT_EQ(P->Video.CharAt(2, r), 179);
        EXPECT_EQ(P->Video.CharAt(39, r), 179);
        EXPECT_EQ(P->Video.AttrAt(2, r), AttrBase);
        for (int c = 3; c <= 38; ++c) ASSERT_EQ(P->Video.AttrAt(c, r), 0x42) << c << "," << r;
    }
    EXPECT_EQ(P->Video.CharAt(40, 6), ' ');
    EXPECT_EQ(P->Video.AttrAt(40, 6), 0x07);
    EXPECT_EQ(CursorColumn(), 4);
    EXPECT_EQ(CursorRow(), 7);
    EXPECT_EQ(CurrentAttr, 0x42);
}

TEST_F(TextScreenTest, WriteCentredOddAndEven) {
    struct Case {
        const char* Text;
        int Centre, First, Last;
    } cases[] = {
        {"Please Wait!", 61, 55, 66},
        {"There are NO Sound Samples", 20, 7, 32},
        {"QUIRNET 1.51 for SOUNDBLASTER -- A PC Sound Shell", 41, 17, 65},
        {"abc", 10, 9, 11},
    };
    for (const Case& c : cases) {
        MoveCursor(1, 10);
        for (int col = 1; col <= 80; ++col) P->Video.Colour.At(col, 10) = {'.', 0x07};
        WriteCentred(c.Text, c.Centre);
        EXPECT_EQ(P->Video.RowText(10, c.First, c.Last), c.Text);
        EXPECT_EQ(P->Video.CharAt(c.First - 1, 10), '.');
        EXPECT_EQ(P->Video.CharAt(c.Last + 1, 10), '.');
        EXPECT_EQ(CursorColumn(), 1);
        EXPECT_EQ(CursorRow(), 11);
    }
}

TEST_F(TextScreenTest, MoveCursorOffScreenIsIgnored) {
    MoveCursor(5, 5);
    const int bad[][2] = {{0, 5}, {81, 5}, {5, 0}, {5, 26}};
    for (const auto& b : bad) {
        MoveCursor(b[0], b[1]);
        EXPECT_EQ(CursorColumn(), 5);
        EXPECT_EQ(CursorRow(), 5);
    }
    WriteText("Z");
    EXPECT_EQ(P->Video.CharAt(5, 5), 'Z');
}

TEST_F(TextScreenTest, WrapAndScrollWithNewRowInCurrentAttr) {
    P->Video.Colour.At(1, 1) = {'A', 0x07};
    P->Video.Colour.At(1, 2) = {'B', 0x07};
    CurrentAttr = 0x1F;
    MoveCursor(80, 25);
    WriteText("xy");  // x in (80,25), then the wrap scrolls and y lands in (1,25)
    EXPECT_EQ(P->Video.CharAt(1, 1), 'B');
    EXPECT_EQ(P->Video.CharAt(80, 24), 'x');
    EXPECT_EQ(P->Video.CharAt(1, 25), 'y');
    EXPECT_EQ(P->Video.AttrAt(40, 25), 0x1F);
    EXPECT_EQ(CursorColumn(), 2);
    EXPECT_EQ(CursorRow(), 25);
    MoveCursor(79, 10);
    WriteText("12");
    EXPECT_EQ(CursorColumn(), 1);
    EXPECT_EQ(CursorRow(), 11);
}

TEST_F(TextScreenTest, ControlCharacters) {
    MoveCursor(10, 3);
    WriteText("ab\rc");
    EXPECT_EQ(P->Video.RowText(3, 1, 1), "c");
    EXPECT_EQ(P->Video.RowText(3, 10, 11), "ab");
    WriteText("\n");
    EXPECT_EQ(CursorRow(), 4);
    EXPECT_EQ(CursorColumn(), 2);
    WriteText("\b\b\b");  // stops in column 1
    EXPECT_EQ(CursorColumn(), 1);
    WriteText("\a");
    EXPECT_EQ(CursorColumn(), 1);
    EXPECT_EQ(P->Video.CharAt(1, 4), ' ');
    EXPECT_NE(P->Video.TeletypeLog.find('\a'), std::string::npos);
    MoveCursor(1, 25);
    P->Video.Colour.At(1, 2) = {'Q', 0x07};
    WriteText("\n");  // line feed on the bottom row scrolls
    EXPECT_EQ(P->Video.CharAt(1, 1), 'Q');
    // 17, 24, 25 are glyphs that move the cursor one column like any character.
    MoveCursor(1, 12);
    WriteChar(17);
    WriteChar(24);
    WriteChar(25);
    WriteChar(196);
    WriteChar(217);
    EXPECT_EQ(P->Video.CharAt(1, 12), 17);
    EXPECT_EQ(P->Video.CharAt(5, 12), 217);
    EXPECT_EQ(CursorColumn(), 6);
}

TEST_F(TextScreenTest, WriteNumberWidths) {
    struct Case {
        std::int32_t Value;
        int Width;
        const char* Shown;
    } cases[] = {{5, 3, "  5"}, {1234567, 6, "1234567"}, {-12, 4, " -12"}, {0, 1, "0"}, {2147483647, 6, "2147483647"}};
    for (const Case& c : cases) {
        MoveCursor(1, 8);
        WriteNumber(c.Value, c.Width);
        std::string shown = P->Video.RowText(8, 1, static_cast<int>(std::strlen(c.Shown)));
        EXPECT_EQ(shown, c.Shown);
        EXPECT_EQ(CursorColumn(), 1 + static_cast<int>(std::strlen(c.Shown)));
    }
}

TEST_F(TextScreenTest, SnapshotRoundTripKeepsCursorAndShape) {
    for (int i = 0; i < 2000; ++i)
        P->Video.Colour.Cells[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i * 7)};
    ScreenSnapshot snap;
    CaptureScreen(snap);
    CurrentAttr = AttrBase;
    ClearScreen();
    MoveCursor(3, 3);
    DrawBox(10, 10, AttrTitle);
    MoveCursor(7, 9);
    SetCursorShape(CursorShapeKind::Hidden);
    RestoreScreen(snap);
    for (int i = 0; i < 2000; ++i) {
        ASSERT_EQ(P->Video.Colour.Cells[i].Char, static_cast<std::uint8_t>(i));
        ASSERT_EQ(P->Video.Colour.Cells[i].Attr, static_cast<std::uint8_t>(i * 7));
    }
    EXPECT_EQ(CursorColumn(), 7);
    EXPECT_EQ(CursorRow(), 9);
    EXPECT_EQ(P->Video.ShapeStart, 32);
    EXPECT_EQ(CurrentAttr, AttrTitle);
}

TEST_F(TextScreenTest, MonoDisplayUsesTheMonoPageOnly) {
    P->Video.Monochrome = true;
    MonoDisplay = DetectMonoDisplay();
    ASSERT_TRUE(MonoDisplay);
    platform::Page colourBefore = P->Video.Colour;
    P->Video.Mono.At(1, 1) = {'M', 0x07};
    ScreenSnapshot snap;
    CaptureScreen(snap);
    EXPECT_EQ(snap.At(1, 1).Char, 'M');
    MoveCursor(2, 2);
    DrawBox(5, 5, 0x70);
    PutCell(40, 20, 'P', 0x70);
    WriteText("text");
    EXPECT_EQ(P->Video.CharAt(2, 2, true), 218);
    EXPECT_EQ(P->Video.CharAt(40, 20, true), 'P');
    RestoreScreen(snap);
    EXPECT_EQ(P->Video.CharAt(2, 2, true), ' ');
    EXPECT_EQ(std::memcmp(&colourBefore, &P->Video.Colour, sizeof colourBefore), 0);
}

TEST_F(TextScreenTest, CursorShapes) {
    SetCursorShape(CursorShapeKind::Hidden);
    EXPECT_EQ(P->Video.ShapeStart, 32);
    EXPECT_EQ(P->Video.ShapeEnd, 0);
    SetCursorShape(CursorShapeKind::Normal);
    EXPECT_EQ(P->Video.ShapeStart, 6);
    EXPECT_EQ(P->Video.ShapeEnd, 7);
}

TEST_F(TextScreenTest, StartTakesAttributeUnderCursorWithoutBlinkFromThePageOfTheDisplay) {
    P->Video.StartColumn = 4;
    P->Video.StartRow = 9;
    P->Video.Colour.At(4, 9).Attr = 0x9F;
    P->Video.Mono.At(4, 9).Attr = 0x8F;
    P->Video.TextMode = false;
    StartTextScreen();
    EXPECT_EQ(CursorRow(), 9);
    EXPECT_EQ(P->Video.ModeSwitches, 1);
    EXPECT_TRUE(P->Break.Watching);
    TakeStartAttr();
    EXPECT_EQ(CurrentAttr, 0x1F);
    MonoDisplay = true;
    TakeStartAttr();
    EXPECT_EQ(CurrentAttr, 0x0F);
}

}  // namespace

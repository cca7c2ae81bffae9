#include "screen/shell_screen.h"

#include "shell_fixture.h"
#include "shell_texts.h"

namespace {

class ShellScreenTest : public ShellTest {
protected:
    void Draw() {
        DrawShellScreen();
        WriteStatusHeadings();
    }
    std::uint8_t A(int c, int r) { return P->Video.AttrAt(c, r); }
    std::uint8_t C(int c, int r) { return P->Video.CharAt(c, r); }
    std::string Row(int r, int from, int to) { return P->Video.RowText(r, from, to); }
};

TEST_F(ShellScreenTest, FramesCornersAndJunctions) {
    Draw();
    struct Cell {
        int Column, Row;
        std::uint8_t Char, Attr;
    } cells[] = {
        {1, 1, 218, AttrFrame}, {80, 1, 191, AttrFrame}, {1, 25, 192, AttrFrame},  {80, 25, 217, AttrFrame},
        {1, 4, 195, AttrFrame}, {80, 4, 180, AttrFrame}, {1, 2, 179, AttrFrame},   {80, 3, 179, AttrFrame},
        {2, 1, 196, AttrFrame}, {79, 4, 196, AttrFrame}, {40, 25, 196, AttrFrame}, {1, 24, 179, AttrFrame},
        {2, 6, 218, AttrBase},  {39, 6, 191, AttrBase},  {2, 24, 192, AttrBase},   {39, 24, 217, AttrBase},
        {42, 6, 218, AttrBase}, {79, 6, 191, AttrBase},  {42, 24, 192, AttrBase},  {79, 24, 217, AttrBase},
        {2, 15, 179, AttrBase}, {79, 15, 179, AttrBase}, {40, 10, ' ', AttrFrame}, {41, 24, ' ', AttrFrame},
        {2, 2, ' ', AttrBase},  {79, 3, ' ', AttrBase},  {2, 5, ' ', AttrFrame},   {79, 25, 196, AttrFrame},
    };
    for (const Cell& c : cells) {
        EXPECT_EQ(C(c.Column, c.Row), c.Char) << c.Column << "," << c.Row;
        EXPECT_EQ(A(c.Column, c.Row), c.Attr) << c.Column << "," << c.Row;
    }
    EXPECT_EQ(P->Video.ShapeStart, 32);  // hidden
}

TEST_F(ShellScreenTest, HeaderAndInstructionTexts) {
    Draw();
    struct Text {
        int Row, From;
        std::string Shown;
    } texts[] = {
        {2, 17, std::string(shelltext::Title)},
        {3, 14, std::string(shelltext::RightsNotice)},
        {8, 47, "QUIRNET 1.51 for SOUNDBLASTER"},
        {9, 46, std::string(shelltext::AuthorByline)},
        {11, 45, "Suggestions/Comments are Welcome."},
        {12, 46, "For more info, please write to:"},
        {14, 55, "Please Wait!"},
        {15, 49, "Loading Sound Samples..."},
        {17, 49, "To Select a Sound Track:"},
        {19, 43, "  o Press \x18 or \x19 to move the high-"},
        {20, 43, "    lighted cursor over the desired"},
        {21, 43, "    sound sample/sound track, then"},
        {22, 43, "    press RETURN/ENTER (\x11\xC4\xD9)."},
        {5, 3, "ADLIB/TRAKBLASTER Sound Sample"},
        {5, 42, "INSTRUCTIONS      "},
    };
    for (const Text& t : texts) {
        int to = t.From + static_cast<int>(t.Shown.size()) - 1;
        EXPECT_EQ(Row(t.Row, t.From, to), t.Shown) << "row " << t.Row;
        EXPECT_EQ(C(t.From - 1, t.Row), t.Row == 5 ? ' ' : (t.From - 1 == 42 ? 179 : ' ')) << "row " << t.Row;
        EXPECT_EQ(C(to + 1, t.Row), ' ') << "row " << t.Row;  // nothing longer was written
    }
    // Only the five glyphs are in AttrTitle on the instruction rows.
    for (int r = 7; r <= 23; ++r)
        for (int c = 43; c <= 78; ++c) {
            bool glyph = (r == 19 && (c == 53 || c == 58)) || (r == 22 && c >= 67 && c <= 69);
            ASSERT_EQ(A(c, r), glyph ? AttrTitle : AttrBase) << c << "," << r;
        }
    for (int c = 3; c <= 32; ++c) EXPECT_EQ(A(c, 5), AttrTitle);
}

TEST_F(ShellScreenTest, ScanNoticeIsWrittenLastInTitleAttribute) {
    DrawShellScreen();
    EXPECT_EQ(Row(5, 3, 30), "Getting & Sorting Samples...");
    EXPECT_EQ(A(3, 5), AttrTitle);
    EXPECT_EQ(CurrentAttr, AttrTitle);
    EXPECT_EQ(P->Video.Clears, 1);
}

TEST_F(ShellScreenTest, ListRowLayout) {
    Draw();
    auto* e = new SampleEntry;
    e->Name = "A.MOD";
    e->Number = 7;
    e->Size = 1234;
    Head = e;
    DrawSampleList(Head, 1, 7, 17, nullptr);
    EXPECT_EQ(Row(7, 3, 38), " A.MOD          (  7)    1234 bytes ");
    EXPECT_EQ(C(39, 7), 179);
    for (int r = 8; r <= 23; ++r) EXPECT_EQ(Row(r, 3, 38), std::string(36, ' '));
    e->Size = 1234567;  // seven digits run over the panel's edge
    e->Name = "ABCDEFGH.ROL";
    DrawSampleList(Head, 1, 7, 17, Head);
    EXPECT_EQ(Row(7, 3, 39), " ABCDEFGH.ROL   (  7)  1234567 bytes ");
    EXPECT_EQ(A(39, 7), AttrHighlight);
    EXPECT_EQ(A(3, 7), AttrHighlight);
    EXPECT_EQ(CurrentAttr, AttrBase);
}

TEST_F(ShellScreenTest, HighlightedRowAndBlankRowsBelow) {
    Draw();
    MakeCatalogue({"A.ROL", "B.ROL", "C.ROL", "D.ROL", "E.ROL"});
    DrawSampleList(Head, 1, 7, 17, Nth(3));
    for (int r = 7; r <= 11; ++r)
        for (int c = 3; c <= 38; ++c) ASSERT_EQ(A(c, r), r == 9 ? AttrHighlight : AttrBase) << c << "," << r;
    EXPECT_EQ(Row(9, 4, 8), "C.ROL");
    for (int r = 12; r <= 23; ++r) EXPECT_EQ(Row(r, 3, 38), std::string(36, ' '));
}

TEST_F(ShellScreenTest, WaitingKeyStopsTheListAfterItsFirstRow) {
    Draw();
    MakeCatalogue({"A.ROL", "B.ROL", "C.ROL"});
    for (int r = 7; r <= 23; ++r)
        for (int c = 3; c <= 38; ++c) P->Video.Colour.At(c, r) = {'#', 0x07};
    P->Keys.Type("x");
    DrawSampleList(Head, 1, 7, 17, Nth(2));
    EXPECT_EQ(Row(7, 4, 8), "A.ROL");
    EXPECT_EQ(Row(8, 3, 38), std::string(36, '#'));
    EXPECT_EQ(Row(23, 3, 38), std::string(36, '#'));
    EXPECT_EQ(CurrentAttr, AttrBase);  // the attribute of the row just written
    // The clock and a credit pair are still written once.
    P->Clock.Set(13, 45, 30, 0);
    RunClockLoop();
    EXPECT_EQ(Row(5, 58, 79), "Jan. 05, 1996 13:45:30");
    EXPECT_EQ(Row(14, 49, 72), shelltext::CreditPairs[0][0]);
    EXPECT_EQ(P->Keys.Waits.size(), 1u);
}

TEST_F(ShellScreenTest, EmptyCatalogueWritesAllBlankRowsAndTheMessage) {
    Draw();
    P->Keys.Type("x");  // never consulted: no entry row is written
    DrawSampleList(nullptr, 1, 7, 17, nullptr);
    WriteNoSamplesMessage();
    EXPECT_EQ(Row(13, 7, 32), "There are NO Sound Samples");
    EXPECT_EQ(Row(14, 7, 32), "Press ESC to return to DOS");
    EXPECT_EQ(A(7, 13), AttrBase);
    EXPECT_EQ(Row(13, 3, 6), "    ");
    EXPECT_EQ(Row(12, 3, 38), std::string(36, ' '));
    EXPECT_EQ(Row(23, 3, 38), std::string(36, ' '));
}

TEST_F(ShellScreenTest, CreditPairBySecondsDigit) {
    Draw();
    struct Case {
        int Second;
        int Pair;
    } cases[] = {{29, 2}, {30, 0}, {31, 0}, {32, 0}, {33, 1}, {35, 1}, {36, 2}, {39, 2}};
    for (const Case& c : cases) {
        P->Clock.Set(13, 45, c.Second, 50);
        P->Keys.Type("k");
        RunClockLoop();
        P->Keys.DiscardKeys();
        EXPECT_EQ(Row(14, 49, 72), shelltext::CreditPairs[c.Pair][0]) << c.Second;
        EXPECT_EQ(Row(15, 49, 72), shelltext::CreditPairs[c.Pair][1]) << c.Second;
        EXPECT_EQ(Row(14, 73, 73) + Row(15, 73, 73), "  ") << c.Second;
        EXPECT_EQ(A(49, 14), AttrBase);
        EXPECT_EQ(A(58, 5), AttrTitle);
    }
}

TEST_F(ShellScreenTest, ClockWaitsForTheNextSecondInsteadOfPolling) {
    Draw();
    P->Clock.Set(13, 45, 30, 25);
    P->Keys.IdleLimit = 3;  // after three empty waits a key arrives
    RunClockLoop();
    // Each wait lasts until the shown second changes: 750 ms, then whole seconds.
    EXPECT_EQ(P->Keys.Waits, (std::vector<int>{750, 1000, 1000}));
    EXPECT_EQ(Row(5, 58, 79), "Jan. 05, 1996 13:45:32");
    EXPECT_EQ(Row(14, 49, 72), shelltext::CreditPairs[0][0]);
}

}  // namespace

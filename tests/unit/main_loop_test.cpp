#include "platform/keys.h"
#include "screen/shell_screen.h"

#include "platform/keys.h"
#include "shell_fixture.h"

namespace {

namespace scan = platform::scan;

class MainLoopTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        DrawShellScreen();
        WriteStatusHeadings();
    }
    void MakeNumbered(int count) {
        for (int i = 1; i <= count; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "S%02d.ROL", i);
            auto* e = new SampleEntry;
            e->Name = name;
            if (!Head)
                Head = e;
            else
                InsertSorted(e, Head);
        }
        NumberEntries(Head);
        Current = Head;
    }
    int IndexOf(const SampleEntry* e) {
        int i = 1;
        for (SampleEntry* x = Head; x; x = x->Next, ++i)
            if (x == e) return i;
        return 0;
    }
    // One turn with the given key bytes waiting.
    bool Turn(std::string_view keys) {
        P->Keys.TypeLater(keys);
        return MainLoopTurn();
    }
    // One turn with an extended key waiting: 0, then the code.
    bool Key(std::uint8_t code) {
        P->Keys.ExtendedLater(code);
        return MainLoopTurn();
    }
};

TEST_F(MainLoopTest, WindowAroundTheSelection) {
    MakeNumbered(30);
    struct Case {
        int Selected, FirstShown, SelectedRow, LastShown;
    } cases[] = {{20, 12, 15, 28}, {5, 1, 11, 17}, {30, 22, 15, 30}, {9, 1, 15, 17}, {10, 2, 15, 18}};
    for (const Case& c : cases) {
        Current = Nth(c.Selected);
        Turn("\x01");  // a key without an effect
        EXPECT_EQ(IndexOf(WindowTop), c.FirstShown) << c.Selected;
        EXPECT_EQ(P->Video.AttrAt(3, c.SelectedRow), AttrHighlight) << c.Selected;
        char want[8];
        std::snprintf(want, sizeof want, "S%02d.ROL", c.Selected);
        EXPECT_EQ(P->Video.RowText(c.SelectedRow, 4, 10), want);
        int lastRow = 7 + c.LastShown - c.FirstShown;
        std::snprintf(want, sizeof want, "S%02d.ROL", c.LastShown);
        EXPECT_EQ(P->Video.RowText(lastRow, 4, 10), want);
        for (int r = lastRow + 1; r <= 23; ++r) EXPECT_EQ(P->Video.RowText(r, 3, 38), std::string(36, ' '));
    }
}

TEST_F(MainLoopTest, ExtendedKeysMoveWithoutWrapOrSound) {
    MakeNumbered(30);
    struct Case {
        int From;
        std::uint8_t Scan;
        int To;
    } cases[] = {
        {1, scan::Up, 1},    {30, scan::Down, 30}, {5, scan::Up, 4},      {5, scan::Down, 6},
        {10, scan::PgUp, 1}, {20, scan::PgUp, 5},  {25, scan::PgDn, 30},  {3, scan::PgDn, 18},
        {16, scan::PgUp, 1}, {17, scan::PgUp, 2},  {12, scan::Home, 1},   {12, scan::End, 30},
        {12, scan::F1, 12},  {12, scan::Left, 12}, {12, scan::Right, 12}, {12, scan::Delete, 12},
    };
    namespace scan = platform::scan;
    // Ctrl and Alt with a cursor or paging key are keys the shell does not know.
    const std::uint8_t ignored[] = {scan::CtrlUp,   scan::CtrlDown, scan::CtrlLeft, scan::CtrlRight,
                                    scan::CtrlHome, scan::CtrlEnd,  scan::CtrlPgUp, scan::CtrlPgDn,
                                    scan::AltUp,    scan::AltDown,  scan::AltLeft,  scan::AltRight,
                                    scan::AltHome,  scan::AltEnd,   scan::AltPgUp,  scan::AltPgDn};
    for (std::uint8_t code : ignored) {
        Current = Nth(12);
        EXPECT_TRUE(Key(code)) << int(code);
        EXPECT_EQ(IndexOf(Current), 12) << "key " << int(code);
    }
    for (const Case& c : cases) {
        Current = Nth(c.From);
        EXPECT_TRUE(Key(c.Scan));
        EXPECT_EQ(IndexOf(Current), c.To) << c.From << " key " << int(c.Scan);
    }
    EXPECT_TRUE(P->Speaker.Log.empty());
}

TEST_F(MainLoopTest, LetterJumpWrapsAndBeeps) {
    MakeCatalogue({"ALPHA.ROL", "BETA.MOD", "BRAVO.MUS"});
    auto name = [] { return Current->Name.Str(); };
    Turn("B");
    EXPECT_EQ(name(), "BETA.MOD");
    Turn("b");
    EXPECT_EQ(name(), "BRAVO.MUS");
    Turn("B");
    EXPECT_EQ(name(), "BETA.MOD");
    EXPECT_TRUE(P->Speaker.Log.empty());
    Turn("B");
    Turn("a");
    EXPECT_EQ(name(), "ALPHA.ROL");
    Turn("A");  // no other entry begins with A
    EXPECT_EQ(name(), "ALPHA.ROL");
    EXPECT_EQ(P->Speaker.Log,
              (std::vector<std::string>{"stop", "tone 528", "delay 100", "tone 440", "delay 100", "stop"}));
}

TEST_F(MainLoopTest, OneEntryBeepsOnEveryTrigger) {
    MakeCatalogue({"SOLO.ROL"});
    Turn("S");
    Turn("x");
    Turn("!");
    EXPECT_EQ(Current, Head);
    EXPECT_EQ(P->Speaker.Log.size(), 18u);
}

TEST_F(MainLoopTest, WhichBytesStartTheJump) {
    MakeCatalogue({"!BANG.ROL", "0ZERO.ROL", "9NINE.MOD", "@AT.MUS", "ZED.ROL", "[X.ROL", "_U.ROL", "~T.MOD"});
    // Digits and punctuation from 33 to 64 jump like letters.
    Current = Head;
    Turn("9");
    EXPECT_EQ(Current->Name.Str(), "9NINE.MOD");
    Turn("@");
    EXPECT_EQ(Current->Name.Str(), "@AT.MUS");
    Turn("!");
    EXPECT_EQ(Current->Name.Str(), "!BANG.ROL");
    P->Speaker.Log.clear();
    // A blank, 91 to 96, bytes from 123 on and control bytes do nothing and sound nothing.
    const std::uint8_t inert[] = {32, 91, 92, 93, 94, 95, 96, 123, 126, 127, 128, 200, 255, 1, 9, 31};
    for (std::uint8_t b : inert) {
        char c = static_cast<char>(b);
        EXPECT_TRUE(Turn(std::string_view(&c, 1)));
        EXPECT_EQ(Current->Name.Str(), "!BANG.ROL") << int(b);
    }
    EXPECT_TRUE(P->Speaker.Log.empty());
}

TEST_F(MainLoopTest, ExtendedSecondByteIsNeverALetter) {
    MakeCatalogue({"ALPHA.ROL", "GAMMA.ROL", "GOLF.ROL"});
    Current = Nth(2);
    static_assert(scan::Home == 'G');
    Key(scan::Home);  // the code of G: goes to the first entry, no jump
    EXPECT_EQ(Current, Head);
    EXPECT_TRUE(P->Speaker.Log.empty());
}

TEST_F(MainLoopTest, EnterEscAndTheirExtendedForms) {
    MakeCatalogue({"SONG.ROL"});
    P->Files.AddDir("C:\\ADLIB");
    P->Files.AddFile("C:\\ADLIB\\PLAYROL.EXE");
    P->Files.AddFile("C:\\ADLIB\\PLAY.EXE");
    EXPECT_TRUE(Turn("\r"));
    EXPECT_EQ(P->Programs.Runs.size(), 1u);
    EXPECT_TRUE(Key(13));
    EXPECT_EQ(P->Programs.Runs.size(), 2u);
    EXPECT_EQ(Current, Head);
    EXPECT_FALSE(Key(27));
    EXPECT_FALSE(Turn("\x1b"));
}

TEST_F(MainLoopTest, EmptyCatalogueReactsToEscAlone) {
    P->Files.AddFile("C:\\PLAYROL.EXE");
    P->Files.AddFile("C:\\PLAY.EXE");
    P->Files.AddFile("C:\\TRAK.EXE");
    const char* keys[] = {"\r", "A", "z", "1"};
    for (const char* k : keys) {
        EXPECT_TRUE(Turn(k));
        EXPECT_EQ(P->Video.RowText(13, 7, 32), "There are NO Sound Samples");
        EXPECT_EQ(P->Video.RowText(14, 7, 32), "Press ESC to return to DOS");
    }
    const std::uint8_t scans[] = {scan::Home, scan::Up, scan::PgUp, scan::End, scan::Down, scan::PgDn, 13};
    for (std::uint8_t s : scans) EXPECT_TRUE(Key(s));
    EXPECT_TRUE(P->Programs.Runs.empty());
    EXPECT_TRUE(P->Speaker.Log.empty());
    EXPECT_EQ(Current, nullptr);
    EXPECT_FALSE(Key(27));
}

TEST_F(MainLoopTest, HeldKeysRedrawOnlyTheFirstRowUntilTheyStop) {
    MakeNumbered(30);
    // Three Downs waiting at once: while keys wait each turn rewrites only its first row.
    for (int r = 7; r <= 23; ++r) P->Video.Colour.At(20, r) = {'#', 0x07};
    P->Keys.Extended(scan::Down);
    P->Keys.Extended(scan::Down);
    P->Keys.Extended(scan::Down);
    MainLoopTurn();
    MainLoopTurn();
    EXPECT_EQ(P->Video.CharAt(20, 8), '#');
    MainLoopTurn();
    EXPECT_EQ(IndexOf(Current), 4);
    EXPECT_EQ(P->Video.CharAt(20, 8), '#');
    // Once the keys stop, the next turn draws the whole panel.
    P->Keys.TypeLater("\x1b");
    MainLoop();
    EXPECT_FALSE(P->Keys.RanDry);
    EXPECT_EQ(P->Video.AttrAt(3, 10), AttrHighlight);
    EXPECT_NE(P->Video.CharAt(20, 8), '#');
}

}  // namespace

// Keys typed after Enter wait for the program, not for the shell: a held Esc must not end
// the shell after the song. Those typed during the run were the program's; with no player
// to run, they stay the shell's.
TEST_F(MainLoopTest, KeysTypedAfterEnterGoToTheProgramOnly) {
    struct Case {
        const char* Name;
        const char* Song;
        bool Players;
        const char* TypedDuringRun;
        std::size_t Runs;
        bool GoesOn;  // the shell's turn after the Enter
        std::size_t KeysLeft;
    } cases[] = {
        {"Rol", "SONG.ROL", true, "", 1, true, 0},
        {"ModPastTheAdlibHandOver", "SONG.MOD", true, "", 1, true, 0},
        {"TypedDuringTheRun", "SONG.ROL", true, "\x1b\x1b", 1, true, 0},
        {"NoPlayers", "SONG.ROL", false, "", 0, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        SetUp();  // a fresh platform for each case
        MakeCatalogue({c.Song});
        P->Files.AddDir("C:\\ADLIB");
        P->Files.AddDir("C:\\TRAKBLAS");
        if (c.Players) {
            P->Files.AddFile("C:\\ADLIB\\PLAYROL.EXE");
            P->Files.AddFile("C:\\ADLIB\\PLAY.EXE");
            P->Files.AddFile("C:\\TRAKBLAS\\TRAK.EXE");
        }
        P->Programs.DuringRun = [&] { P->Keys.Type(c.TypedDuringRun); };
        EXPECT_EQ(Turn("\r\x1b"), c.GoesOn);
        ASSERT_EQ(P->Programs.Runs.size(), c.Runs);
        if (c.Runs == 1) {
            EXPECT_EQ(P->Programs.Runs[0].Keys, "\x1b");
        }
        EXPECT_EQ(P->Keys.Pending.size(), c.KeysLeft);
    }
}

// The shell's screen and keys in a real terminal: the first frame cell by cell in its colours,
// the highlight moved by the keys, a burst of keys, Esc back to the user's screen, resizes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "pty_harness.h"
#include "shell_session.h"
#include "song_drive.h"

namespace term {
namespace {

struct Rgb {
    std::uint8_t r, g, b;
};

// The colours of the xterm 256-colour palette from 16 on (the first 16 follow the theme).
Rgb XtermColour(int index) {
    if (index >= 232) {
        auto level = static_cast<std::uint8_t>(8 + 10 * (index - 232));
        return {level, level, level};
    }
    static const std::uint8_t Levels[6] = {0, 95, 135, 175, 215, 255};
    int i = index - 16;
    return {Levels[i / 36], Levels[i / 6 % 6], Levels[i % 6]};
}

int NearestXterm(Rgb want) {
    int best = 16;
    long bestDistance = -1;
    for (int i = 16; i < 256; ++i) {
        Rgb c = XtermColour(i);
        long dr = c.r - want.r, dg = c.g - want.g, db = c.b - want.b;
        long distance = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

// The CGA colours that the shell's attributes use.
const Rgb Cga[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

// On a 256-colour terminal a PC colour is the palette entry nearest to its CGA value, so that
// it looks the same whatever the theme; a direct colour must be the CGA value itself.
bool ShowsCga(const Colour& c, int pc) {
    if (c.isDefault) return false;
    if (c.index >= 0) return c.index == NearestXterm(Cga[pc]);
    return c.IsRgb(Cga[pc].r, Cga[pc].g, Cga[pc].b);
}

std::string Describe(const Colour& c) {
    char text[48];
    std::snprintf(text, sizeof text, "%s%d #%02X%02X%02X", c.isDefault ? "default " : "index ", c.index, c.r, c.g, c.b);
    return text;
}

// What the first frame must hold: characters where they are fixed, attributes everywhere.
struct Expected {
    std::string glyph[25][80];  // empty where the test does not fix the character
    int attr[25][80] = {};

    void Fill(int top, int left, int bottom, int right, int a) {
        for (int r = top; r <= bottom; ++r)
            for (int c = left; c <= right; ++c) attr[r][c] = a;
    }
    void Box(int top, int left, int bottom, int right, int edge, int inside) {
        Fill(top, left, bottom, right, inside);
        for (int c = left; c <= right; ++c) {
            glyph[top][c] = glyph[bottom][c] = "─";
            attr[top][c] = attr[bottom][c] = edge;
        }
        for (int r = top; r <= bottom; ++r) {
            glyph[r][left] = glyph[r][right] = "│";
            attr[r][left] = attr[r][right] = edge;
        }
        glyph[top][left] = "┌";
        glyph[top][right] = "┐";
        glyph[bottom][left] = "└";
        glyph[bottom][right] = "┘";
    }
    void Put(int row, int col, const std::vector<std::string>& cells, int a) {
        for (std::size_t i = 0; i < cells.size(); ++i) {
            glyph[row][col + i] = cells[i];
            attr[row][col + i] = a;
        }
    }
    void Text(int row, int col, const std::string& text, int a) {
        std::vector<std::string> cells;
        for (char ch : text) cells.emplace_back(1, ch);
        Put(row, col, cells, a);
    }
};

struct Song {
    std::string name;  // as the list shows it
    std::string file;  // below drive C
};

const Song DemoSongs[] = {
    {"CHIPPER.MOD", "trakblas/chipper.mod"},
    {"FANFARE.ROL", "adlib/fanfare.rol"},
    {"GROOVE.MOD", "trakblas/groove.mod"},
    {"JOURNEY.ROL", "adlib/journey.rol"},
    {"LULLABY.MUS", "adlib/lullaby.mus"},
    {"MARCH.MUS", "adlib/march.mus"},
    {"MONKEY~1.MOD", "trakblas/Monkey Island Theme.mod"},
    {"SUNRISE.ROL", "adlib/sunrise.rol"},
    {"WALTZ.MUS", "adlib/waltz.mus"},
};
constexpr int DemoSongCount = 9;

TEST(ShellScreenTerm, FirstFrameShowsTheLayoutInItsColours) {
    ASSERT_TRUE(std::filesystem::exists(ShellPath())) << ShellPath();
    ShellSandbox sandbox;
    ASSERT_TRUE(MakeDemoDrive(sandbox.DriveC()));
    PtyTerminal t(sandbox.Options());
    ASSERT_TRUE(WaitForStatusHeadings(t) && WaitForSelection(t, 1)) << t.Dump();

    Expected e;
    e.Fill(0, 0, 24, 79, 0x13);
    e.Box(0, 0, 3, 79, 0x17, 0x13);
    e.Box(3, 0, 24, 79, 0x17, 0x17);
    e.Put(3, 0, {"├"}, 0x17);
    e.Put(3, 79, {"┤"}, 0x17);
    e.Box(5, 1, 23, 38, 0x13, 0x13);
    e.Box(5, 41, 23, 78, 0x13, 0x13);
    e.Text(1, 16, std::string(ShellTitle), 0x13);
    // Nine entries charged leave (10000 - 9 * 26 - 512) / 1024 = 9.0K.
    e.Text(4, 2, "ADLIB/TRAKBLASTER Sound Sample  9.0K", 0x1E);
    e.Text(4, 41, "INSTRUCTIONS    ", 0x1E);
    e.Fill(4, 57, 4, 78, 0x1E);  // the clock
    e.Text(4, 38, "   ", 0x17);
    e.Text(18, 42, "  o Press ", 0x13);
    e.Put(18, 52, {"↑"}, 0x1E);
    e.Text(18, 53, " or ", 0x13);
    e.Put(18, 57, {"↓"}, 0x1E);
    e.Text(18, 58, " to move the high-", 0x13);
    e.Text(21, 42, "    press RETURN/ENTER (", 0x13);
    e.Put(21, 66, {"◄", "─", "┘"}, 0x1E);
    e.Text(21, 69, ").", 0x13);
    for (int r = 5; r <= 23; ++r) e.Text(r, 39, "  ", 0x17);
    for (int i = 0; i < ListRows; ++i) {
        std::string row(ListWidth, ' ');
        if (i < DemoSongCount) {
            const Song& s = DemoSongs[i];
            row =
                ListRow(s.name, i + 1, static_cast<long>(std::filesystem::file_size(sandbox.DriveC() + "/" + s.file)));
        }
        e.Text(ListTop + i, ListLeft, row, i == 0 ? 0x70 : 0x13);
    }

    int wrongGlyphs = 0, wrongAttrs = 0;
    for (int r = 0; r < 25; ++r) {
        for (int c = 0; c < 80; ++c) {
            Cell cell = t.CellAt(r, c);
            if (!e.glyph[r][c].empty() && cell.text != e.glyph[r][c] && ++wrongGlyphs <= 8) {
                ADD_FAILURE() << "(" << c + 1 << "," << r + 1 << ") shows '" << cell.text << "', not '" << e.glyph[r][c]
                              << "'";
            }
            int a = e.attr[r][c];
            if ((!ShowsCga(cell.fg, a & 15) || !ShowsCga(cell.bg, a >> 4)) && ++wrongAttrs <= 8) {
                char want[8];
                std::snprintf(want, sizeof want, "0x%02X", a);
                ADD_FAILURE() << "(" << c + 1 << "," << r + 1 << ") '" << cell.text << "' has fg " << Describe(cell.fg)
                              << ", bg " << Describe(cell.bg) << ", not " << want;
            }
        }
    }
    EXPECT_EQ(wrongGlyphs, 0) << t.Dump();
    EXPECT_EQ(wrongAttrs, 0);
    // The rights notice fills columns 14 to 68 exactly.
    EXPECT_EQ(t.Text(2, 1, 12), std::string(12, ' '));
    EXPECT_NE(t.Text(2, 13, 1), " ");
    EXPECT_NE(t.Text(2, 67, 1), " ");
    EXPECT_EQ(t.Text(2, 68, 11), std::string(11, ' '));
    EXPECT_EQ(t.Text(4, 57, 22).size(), 22u);
    EXPECT_NE(ClockText(t).find(':'), std::string::npos) << ClockText(t);
}

// The drive for the key tests: 34 modules, ALPHA, BETA, BRAVO, SONG01 to SONG30 and ZULU.
void MakeKeyDrive(const ShellSandbox& sandbox) {
    std::string trakblas = sandbox.DriveC() + "/trakblas";
    std::filesystem::create_directories(trakblas);
    std::string first = trakblas + "/alpha.mod";
    ASSERT_TRUE(MakeSong("mod", first));
    std::vector<std::string> names = {"beta", "bravo", "zulu"};
    for (int i = 1; i <= 30; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "song%02d", i);
        names.emplace_back(name);
    }
    for (const std::string& name : names) {
        ASSERT_TRUE(CopyFile(first, trakblas + "/" + name + ".mod"));
    }
}

std::size_t Bells(const PtyTerminal& t, std::size_t from) {
    const std::string& all = t.Transcript();
    return static_cast<std::size_t>(std::count(all.begin() + static_cast<long>(from), all.end(), '\a'));
}

struct KeyStep {
    const char* what;
    const char* keys;
    int selected;  // the entry number highlighted afterwards
    int bells;
};

// Keys that must change nothing are followed by one that moves, so that a wrong move shows.
const KeyStep KeySteps[] = {
    {"Up on the first entry, then Down", "\x1b[A\x1b[B", 2, 0},
    {"B from BETA", "B", 3, 0},
    {"b from BRAVO wraps to BETA", "b", 2, 0},
    {"End", "\x1b[F", 34, 0},
    {"Down on the last entry, then Up", "\x1b[B\x1b[A", 33, 0},
    {"Home", "\x1b[H", 1, 0},
    {"PgDn", "\x1b[6~", 16, 0},
    {"PgDn again", "\x1b[6~", 31, 0},
    {"PgDn stops at the last entry", "\x1b[6~", 34, 0},
    {"PgUp", "\x1b[5~", 19, 0},
    {"a wraps to ALPHA", "a", 1, 0},
    {"A with no other A beeps and stays, then Down", "A\x1b[B", 2, 1},
    {"z", "z", 34, 0},
    {"S wraps to SONG01", "S", 4, 0},
    {"PgUp stops at the first entry", "\x1b[5~", 1, 0},
    {"blank and [ do nothing, then Down", " [\x1b[B", 2, 0},
    {"F1 does nothing, then Up", "\x1bOP\x1b[A", 1, 0},
};

TEST(ShellKeysTerm, MoveTheHighlightAndEscGivesTheScreenBack) {
    ASSERT_TRUE(std::filesystem::exists(ShellPath())) << ShellPath();
    ShellSandbox sandbox;
    ASSERT_NO_FATAL_FAILURE(MakeKeyDrive(sandbox));
    const std::string marker = "quirnet-term: before the shell";
    SttyWrap wrap(sandbox.Options(), SttyWrapOptions{marker, false});
    PtyTerminal t(wrap.Options());
    ASSERT_TRUE(WaitForStatusHeadings(t) && WaitForSelection(t, 1)) << t.Dump();
    EXPECT_EQ(ListRowText(t, 0), ListRow("ALPHA.MOD", 1, 2620)) << t.Dump();
    EXPECT_EQ(ListRowText(t, 16), ListRow("SONG14.MOD", 17, 2620)) << t.Dump();

    for (const KeyStep& step : KeySteps) {
        SCOPED_TRACE(step.what);
        std::size_t from = t.Transcript().size();
        t.Send(step.keys);
        EXPECT_TRUE(WaitForSelection(t, step.selected)) << t.Dump();
        if (step.bells > 0) {
            t.WaitUntil([&] { return Bells(t, from) >= static_cast<std::size_t>(step.bells); }, Millis{1000});
        }
        EXPECT_EQ(Bells(t, from), static_cast<std::size_t>(step.bells));
        if (::testing::Test::HasFailure()) break;
    }
    // The window ends at ZULU: 26 to 34 on the first nine rows, the rest blank.
    t.Send("Z");
    ASSERT_TRUE(WaitForSelection(t, 34)) << t.Dump();
    EXPECT_EQ(RowNumber(t, 0), 26);
    EXPECT_EQ(ListRowText(t, 8), ListRow("ZULU.MOD", 34, 2620));
    EXPECT_EQ(ListRowText(t, 9), std::string(ListWidth, ' '));

    t.Send("\x1b");
    auto end = t.WaitExit();
    ASSERT_TRUE(end && end->IsExit(0)) << t.Dump();
    EXPECT_EQ(wrap.Status(), 0);
    EXPECT_FALSE(t.AltScreen());
    EXPECT_TRUE(t.CursorVisible());
    EXPECT_EQ(t.TrimmedRow(0), marker) << t.Dump();
    EXPECT_EQ(t.Cursor(), (Position{1, 0})) << t.Dump();
    EXPECT_EQ(wrap.SttyAfter(), wrap.SttyBefore());
}

TEST(ShellKeysTerm, BurstOfDownKeysEndsOnTheRightEntryWithLittleOutput) {
    ASSERT_TRUE(std::filesystem::exists(ShellPath())) << ShellPath();
    ShellSandbox sandbox;
    std::string trakblas = sandbox.DriveC() + "/trakblas";
    std::filesystem::create_directories(trakblas);
    std::string first = trakblas + "/s001.mod";
    ASSERT_TRUE(MakeSong("mod", first));
    for (int i = 2; i <= 210; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "/s%03d.mod", i);
        ASSERT_TRUE(CopyFile(first, trakblas + name));
    }
    PtyTerminal t(sandbox.Options());
    ASSERT_TRUE(WaitForStatusHeadings(t) && WaitForSelection(t, 1)) << t.Dump();
    t.BytesDuring(Millis{100});

    std::string keys;
    for (int i = 0; i < 200; ++i) keys += "\x1b[B";
    auto from = Clock::now();
    t.Send(keys);
    ASSERT_TRUE(WaitForSelection(t, 201, Millis{5000})) << t.Dump();
    auto settled = Clock::now();
    std::size_t burst = t.BytesReceivedBetween(from, settled);
    // Once settled nothing moves on: no key was counted twice.
    t.BytesDuring(Millis{300});
    EXPECT_TRUE(ShowsSelection(t, 201)) << t.Dump();
    EXPECT_EQ(ListRowText(t, 8), ListRow("S201.MOD", 201, 2620));
    EXPECT_EQ(ListRowText(t, 16), ListRow("S209.MOD", 209, 2620));
    RecordProperty("BurstBytes", static_cast<int>(burst));
    std::printf("200 Down keys: %zu bytes to the terminal in %lld ms\n", burst,
                static_cast<long long>(std::chrono::duration_cast<Millis>(settled - from).count()));
    EXPECT_LT(burst, 5000u);
}

TEST(ShellResizeTerm, SmallerAndBackRepaintsInFull) {
    ASSERT_TRUE(std::filesystem::exists(ShellPath())) << ShellPath();
    ShellSandbox sandbox;
    ASSERT_TRUE(MakeDemoDrive(sandbox.DriveC()));
    PtyTerminal t(sandbox.Options());
    ASSERT_TRUE(WaitForStatusHeadings(t) && WaitForSelection(t, 1)) << t.Dump();
    t.Send("\x1b[B\x1b[B");
    ASSERT_TRUE(WaitForSelection(t, 3)) << t.Dump();
    std::vector<std::string> before = StillRows(t);

    // The emulator drops what no longer fits, so only a repaint brings it back.
    t.Resize(20, 60);
    const std::size_t sizeBefore = t.BytesReceived();
    EXPECT_TRUE(t.WaitUntil([&] { return t.BytesReceived() > sizeBefore; }, Millis{5000}))
        << "nothing written for the smaller terminal";
    EXPECT_FALSE(t.Exit()) << t.Dump();
    t.Resize(25, 80);
    EXPECT_TRUE(t.WaitUntil([&] { return StillRows(t) == before; })) << t.Dump();
    // Still alive and answering keys.
    t.Send("\x1b[A");
    EXPECT_TRUE(WaitForSelection(t, 2)) << t.Dump();
    t.Send("\x1b");
    auto end = t.WaitExit();
    EXPECT_TRUE(end && end->IsExit(0)) << t.Dump();
}

TEST(ShellResizeTerm, LargerShowsThePageAtTheTopLeft) {
    ASSERT_TRUE(std::filesystem::exists(ShellPath())) << ShellPath();
    ShellSandbox sandbox;
    ASSERT_TRUE(MakeDemoDrive(sandbox.DriveC()));
    PtyTerminal t(sandbox.Options());
    ASSERT_TRUE(WaitForStatusHeadings(t) && WaitForSelection(t, 1)) << t.Dump();
    std::vector<std::string> before = StillRows(t);

    // By way of a small size, so that the page must be drawn again to show at all.
    t.Resize(10, 40);
    t.BytesDuring(Millis{300});
    t.Resize(30, 100);
    EXPECT_TRUE(t.WaitUntil([&] { return StillRows(t) == before; })) << t.Dump();
    t.BytesDuring(Millis{200});
    for (int r = 0; r < 30; ++r) {
        int from = r < 25 ? 80 : 0;
        EXPECT_EQ(t.Text(r, from, 100 - from), std::string(100 - from, ' ')) << "row " << r + 1;
    }
    EXPECT_TRUE(ShowsSelection(t, 1)) << t.Dump();
    t.Send("\x1b");
    auto end = t.WaitExit();
    EXPECT_TRUE(end && end->IsExit(0)) << t.Dump();
}

}  // namespace
}  // namespace term

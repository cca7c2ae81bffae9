// trak.exe's page over modules of our own loaded through libopenmpt: the pattern as the
// library writes it, the current row highlighted, the mark for channels that do not fit,
// the names and message page, the bottom line, and hostile texts kept in bounds.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include <libopenmpt/libopenmpt.h>

#include "platform/vt/cp437.h"
#include "player/screen/now_playing.h"
#include "player/screen/page_draw.h"
#include "player/screen/pattern_view.h"
#include "player/song/module_text.h"
#include "songs.h"

namespace player {
namespace {

using Module = std::unique_ptr<openmpt_module, decltype(&openmpt_module_destroy)>;

Module Load(const std::string& bytes) {
    openmpt_module* m =
        openmpt_module_create_from_memory2(bytes.data(), bytes.size(), openmpt_log_func_silent, nullptr,
                                           openmpt_error_func_ignore, nullptr, nullptr, nullptr, nullptr);
    return Module(m, &openmpt_module_destroy);
}

std::string AsString(const songgen::Bytes& b) { return std::string(b.begin(), b.end()); }

std::string Taken(const char* s) {
    std::string out = s ? s : "";
    if (s) openmpt_free_string(s);
    return out;
}

// The library's own text of a cell; a MOD's as the page shows it, without the volume
// column ("C-5 01 .. A0F" as "C-5 01 A0F").
std::string LibraryCell(openmpt_module* m, int pattern, int row, int channel) {
    std::string cell = Taken(openmpt_module_format_pattern_row_channel(m, pattern, row, channel, 0, 0));
    if (Taken(openmpt_module_get_metadata(m, "type")) == "mod") {
        EXPECT_EQ(cell.size(), 13u);
        EXPECT_EQ(cell.substr(6, 4), " .. ") << cell;
        cell.erase(7, 3);
    }
    return cell;
}

std::string Text(const platform::Page& page, int column, int row, int width) {
    std::string s;
    for (int c = column; c < column + width && c <= platform::PageColumns; ++c)
        s += static_cast<char>(page.At(c, row).Char);
    return s;
}
std::string RowText(const platform::Page& page, int row) { return Text(page, 1, row, platform::PageColumns); }
// The page as it looks, for a failure's message.
std::string PageText(const platform::Page& page) {
    std::string s;
    for (int r = 1; r <= platform::PageRows; ++r) {
        for (int c = 1; c <= platform::PageColumns; ++c) {
            char utf8[4];
            s.append(utf8, vt::EncodeUtf8(vt::Cp437Glyph(page.At(c, r).Char), utf8));
        }
        s += "\n";
    }
    return s;
}
bool RowIs(const platform::Page& page, int row, std::uint8_t attr) {
    for (int c = 2; c < platform::PageColumns; ++c)
        if (page.At(c, row).Attr != attr) return false;
    return true;
}

// A ProTracker module of n channels (n from 10: "nnCH"), its first sample named, every
// third cell a note with an effect that differs by channel, so every cell's text differs.
std::string WideMod(int channels, const std::string& title, const std::string& sampleName) {
    std::string b = title.substr(0, 20);
    b.resize(20, '\0');
    for (int s = 0; s < 31; ++s) {
        std::string name = s == 0 ? sampleName.substr(0, 22) : "";
        name.resize(22, '\0');
        b += name;
        b += s == 0 ? std::string("\x00\x10\x00\x40\x00\x00\x00\x10", 8)
                    : std::string("\x00\x00\x00\x00\x00\x00\x00\x01", 8);
    }
    b += '\x01';
    b += '\x7F';
    b += std::string(128, '\0');
    b += std::to_string(channels) + "CH";
    const int periods[12] = {428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226};
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < channels; ++c) {
            bool note = (r + c) % 3 == 0;
            int period = note ? periods[(r + c) % 12] : 0;
            b += static_cast<char>(period >> 8);
            b += static_cast<char>(period & 0xFF);
            b += static_cast<char>((note ? 0x10 : 0) | (c % 15 + 1));
            b += static_cast<char>(r);
        }
    for (int i = 0; i < 32; ++i) b += static_cast<char>(i * 8 - 128);
    return b;
}

// An Impulse Tracker module with one sample and a message, the texts as given.
std::string ItWithMessage(const std::string& title, const std::string& sampleName, const std::string& message) {
    std::string b(192, '\0');
    auto u16 = [&](std::size_t at, unsigned v) {
        b[at] = static_cast<char>(v & 0xFF), b[at + 1] = static_cast<char>(v >> 8);
    };
    auto u32 = [&](std::size_t at, unsigned v) { u16(at, v & 0xFFFF), u16(at + 2, v >> 16); };
    std::memcpy(&b[0], "IMPM", 4);
    std::memcpy(&b[4], title.data(), std::min<std::size_t>(title.size(), 26));
    u16(32, 2), u16(34, 0), u16(36, 1), u16(38, 1);            // orders, instruments, samples, patterns
    u16(40, 0x0214), u16(42, 0x0214), u16(44, 1), u16(46, 1);  // versions, stereo, message attached
    b[48] = static_cast<char>(128), b[49] = 48, b[50] = 6, b[51] = 125, b[52] = static_cast<char>(128);
    for (int c = 0; c < 64; ++c) b[64 + static_cast<std::size_t>(c)] = c < 4 ? 32 : static_cast<char>(0xA0);
    for (int c = 0; c < 64; ++c) b[128 + static_cast<std::size_t>(c)] = 64;
    b += std::string("\x00\xFF", 2);
    b += std::string(8, '\0');  // the sample's offset, and 0 for pattern 0: empty, 64 rows
    u32(194, static_cast<unsigned>(b.size()));
    std::string s(80, '\0');
    std::memcpy(&s[0], "IMPS", 4);
    s[17] = 64, s[19] = 64;
    std::memcpy(&s[20], sampleName.data(), std::min<std::size_t>(sampleName.size(), 26));
    b += s;
    u16(54, static_cast<unsigned>(message.size()));
    u32(56, static_cast<unsigned>(b.size()));
    return b + message;
}

SongFacts FactsOf(openmpt_module* m) {
    SongFacts f;
    f.Title = Taken(openmpt_module_get_metadata(m, "title"));
    f.Format = Taken(openmpt_module_get_metadata(m, "type_long"));
    f.Channels = openmpt_module_get_num_channels(m);
    f.Orders = openmpt_module_get_num_orders(m);
    f.TotalSeconds = openmpt_module_get_duration_seconds(m);
    return f;
}

SongPosition At(int pattern, int row, int rows = 64) {
    SongPosition p;
    p.Pattern = pattern, p.Row = row, p.Rows = rows;
    p.Seconds = row * 0.1;
    return p;
}

struct Screen {
    platform::Page Page{};
    SongFacts Facts;
    ModuleTexts Texts;
    PatternText Pattern;
    PlayStatus Status;

    explicit Screen(openmpt_module* m, PlayView view = PlayView::Main)
        : Facts(FactsOf(m)), Texts(ReadModuleTexts(m)), Pattern(FormatPattern(m, 0, 0, PatternCellColumns)) {
        DrawNowPlayingFrame(Page, "SONG.MOD", Facts, Texts, view);
    }
    bool Draw(const SongPosition& p, PlayView view = PlayView::Main) {
        Status.View = view;
        return DrawNowPlayingPosition(Page, Facts, p, Pattern, Status);
    }
};

// The frame of the main box whole: nothing drawn over its sides or corners.
void ExpectFrameWhole(const platform::Page& page) {
    for (int r = 5; r <= 24; ++r) {
        EXPECT_TRUE(page.At(1, r).Char == 179 || page.At(1, r).Char == 195) << r << "\n" << PageText(page);
        EXPECT_TRUE(page.At(80, r).Char == 179 || page.At(80, r).Char == 180) << r << "\n" << PageText(page);
    }
    EXPECT_EQ(page.At(1, 25).Char, 192);
    EXPECT_EQ(page.At(80, 25).Char, 217);
}

}  // namespace

TEST(PatternView, CurrentRowIsTheLibrarysTextHighlightedAndScrolls) {
    Module m = Load(AsString(songgen::MakeMod(songgen::MakeTune(3), "Cloud Nine")));
    ASSERT_TRUE(m);
    Screen s(m.get());
    ASSERT_EQ(s.Pattern.Shown, 4);
    for (int row : {0, 2, 6, 40, 63}) {
        SCOPED_TRACE(row);
        s.Draw(At(0, row));
        for (int dy = -4; dy <= 4; ++dy) {
            int r = row + dy, y = PatternCurrentRow + dy;
            if (r < 0 || r >= 64) {
                EXPECT_EQ(Text(s.Page, 2, y, 78), std::string(78, ' ')) << PageText(s.Page);
                continue;
            }
            char number[8];
            std::snprintf(number, sizeof number, "%02d", r);
            EXPECT_EQ(Text(s.Page, PatternNumberColumn, y, 2), number);
            for (int c = 0; c < 4; ++c) {
                std::string cell = LibraryCell(m.get(), 0, r, c);
                EXPECT_EQ(Text(s.Page, PatternCellAt(s.Pattern, c), y, static_cast<int>(cell.size())), cell)
                    << "row " << r << " channel " << c << "\n"
                    << PageText(s.Page);
            }
            EXPECT_EQ(RowIs(s.Page, y, AttrHighlight), dy == 0) << PageText(s.Page);
        }
    }
    // The pattern's notes stand out from the rest of a cell.
    s.Draw(At(0, 0));
    EXPECT_EQ(LibraryCell(m.get(), 0, 2, 0).substr(0, 1), "D");
    EXPECT_EQ(s.Page.At(PatternCellAt(s.Pattern, 0), PatternCurrentRow + 2).Attr, AttrTitle);
    EXPECT_EQ(s.Page.At(PatternCellAt(s.Pattern, 0) + 4, PatternCurrentRow + 2).Attr, AttrBase);
    EXPECT_EQ(RowText(s.Page, PatternRuleRow).find("more"), std::string::npos);
    // Facts, time and meters stay above it.
    EXPECT_NE(RowText(s.Page, 6).find("Cloud Nine"), std::string::npos);
    EXPECT_NE(RowText(s.Page, 7).find("4 channels"), std::string::npos);
    EXPECT_NE(RowText(s.Page, 9).find("0:00 / 0:"), std::string::npos) << RowText(s.Page, 9);
    ExpectFrameWhole(s.Page);
}

TEST(PatternView, TellsWhetherAFrameIsWorthSending) {
    Module m = Load(AsString(songgen::MakeMod(songgen::MakeTune(3), "Cloud Nine")));
    Screen s(m.get());
    EXPECT_TRUE(s.Draw(At(0, 5)));
    EXPECT_FALSE(s.Draw(At(0, 5)));
    EXPECT_TRUE(s.Draw(At(0, 6)));
    SongPosition p = At(0, 6);
    p.Levels = {0, 0.9f, 0, 0};
    EXPECT_TRUE(s.Draw(p));
    EXPECT_FALSE(s.Draw(p));
    s.Status.Paused = true;
    EXPECT_TRUE(s.Draw(p));
    EXPECT_FALSE(DrawPlayStatus(s.Page, s.Status));
}

TEST(PatternView, ChannelsBeyondTheWidthGiveTheMark) {
    Module m = Load(WideMod(16, "Wide", "wide sample"));
    ASSERT_TRUE(m);
    Screen s(m.get());
    ASSERT_EQ(s.Pattern.Channels, 16);
    const int fit = ChannelsThatFit(s.Pattern);
    // Only what fits is formatted.
    EXPECT_EQ(s.Pattern.Shown, fit);
    EXPECT_EQ(s.Pattern.First, 0);
    // A MOD's cells without the volume column: six side by side.
    EXPECT_EQ(s.Pattern.CellWidth, 10);
    EXPECT_EQ(fit, 6);
    s.Draw(At(0, 9));
    std::string more = "+" + std::to_string(16 - fit) + " more";
    EXPECT_NE(RowText(s.Page, PatternRuleRow).find(more), std::string::npos) << PageText(s.Page);
    for (int c = 0; c < fit; ++c) {
        std::string cell = LibraryCell(m.get(), 0, 9, c);
        EXPECT_EQ(Text(s.Page, PatternCellAt(s.Pattern, c), PatternCurrentRow, static_cast<int>(cell.size())), cell);
    }
    // As many as fit: one more would run past the frame.
    EXPECT_GT(PatternCellAt(s.Pattern, fit) + s.Pattern.CellWidth - 1, platform::PageColumns - 1);
    EXPECT_NE(RowText(s.Page, 7).find("16 channels"), std::string::npos);
    // A meter over each channel shown, numbered below it.
    for (int c = 0; c < fit; ++c)
        EXPECT_EQ(Text(s.Page, PatternCellAt(s.Pattern, c) + 1, 14, 1), std::to_string(c + 1)) << PageText(s.Page);
    EXPECT_EQ(RowText(s.Page, 14).find("7"), std::string::npos) << PageText(s.Page);
    ExpectFrameWhole(s.Page);
}

TEST(PatternView, TabPageShowsTheNamesAndTheMessageOrItsAbsence) {
    Module mod = Load(AsString(songgen::MakeMod(songgen::MakeTune(3), "Cloud Nine")));
    ModuleTexts texts = ReadModuleTexts(mod.get());
    EXPECT_EQ(texts.Names, (std::vector<std::string>{"quirnet melody", "quirnet bass"}));
    // The library's plain message is the sample names again; the module's own is none.
    EXPECT_NE(Taken(openmpt_module_get_metadata(mod.get(), "message")).find("quirnet melody"), std::string::npos);
    EXPECT_TRUE(texts.Message.empty());

    Screen s(mod.get(), PlayView::Names);
    s.Draw(At(0, 4), PlayView::Names);
    std::string page = PageText(s.Page);
    EXPECT_NE(RowText(s.Page, TextsTop).find(" Samples "), std::string::npos) << page;
    EXPECT_NE(RowText(s.Page, TextsTop + 1).find("01 quirnet melody"), std::string::npos) << page;
    EXPECT_NE(RowText(s.Page, TextsTop + 1).find("02 quirnet bass"), std::string::npos) << page;
    EXPECT_NE(page.find("no message of its own"), std::string::npos) << page;
    EXPECT_FALSE(RowIs(s.Page, PatternCurrentRow, AttrHighlight)) << "no pattern under the names";
    ExpectFrameWhole(s.Page);
    // And back.
    DrawNowPlayingFrame(s.Page, "SONG.MOD", s.Facts, s.Texts, PlayView::Main);
    s.Draw(At(0, 4));
    EXPECT_EQ(PageText(s.Page).find("quirnet melody"), std::string::npos);
    EXPECT_TRUE(RowIs(s.Page, PatternCurrentRow, AttrHighlight));

    // A module with a message of its own shows it by line.
    Module it = Load(ItWithMessage("Greeter", "kick", "Greetings to\rall trackers\r\r"));
    ASSERT_TRUE(it);
    Screen t(it.get(), PlayView::Names);
    t.Draw(At(0, 0), PlayView::Names);
    EXPECT_EQ(t.Texts.Message, (std::vector<std::string>{"Greetings to", "all trackers"}));
    page = PageText(t.Page);
    EXPECT_NE(page.find("01 kick"), std::string::npos) << page;
    int rule = TextsTop + 2;
    EXPECT_NE(RowText(t.Page, rule).find(" Message "), std::string::npos) << page;
    EXPECT_EQ(Text(t.Page, 3, rule + 1, 12), "Greetings to") << page;
    EXPECT_EQ(Text(t.Page, 3, rule + 2, 12), "all trackers") << page;
}

TEST(PatternView, HostileTextsStayInBounds) {
    const std::string controls = "\x01\x07\x1b[2J\x1b]0;owned\x07\t\x7f";
    std::string message;
    for (int i = 0; i < 400; ++i) message += controls + std::string(20, 'm') + (i % 3 ? "" : "\r");
    ASSERT_GE(message.size(), 10000u);
    Module m = Load(ItWithMessage("Bad\x1b[31m\x01title", "\x1b[2J\x05\x7fname", message));
    ASSERT_TRUE(m);
    Screen s(m.get(), PlayView::Names);
    s.Draw(At(0, 0), PlayView::Names);
    for (const std::string& line : s.Texts.Message) EXPECT_LE(line.size(), MaxMessageLineLength);
    EXPECT_LE(s.Texts.Message.size(), MaxMessageLines);
    // No control byte from the module reaches the page; only the bottom line's own glyphs.
    for (int r = 1; r < StatusRow; ++r)
        for (int c = 1; c <= platform::PageColumns; ++c) {
            std::uint8_t ch = s.Page.At(c, r).Char;
            EXPECT_TRUE(ch >= 0x20 && ch != 0x7F) << "row " << r << " column " << c << "\n" << PageText(s.Page);
        }
    EXPECT_NE(RowText(s.Page, 6).find("Bad"), std::string::npos);
    ExpectFrameWhole(s.Page);

    // Names and a message of 10 kB each, as a module might hand them over.
    std::string huge(10240, 'N');
    for (std::size_t i = 0; i < huge.size(); i += 5) huge[i] = '\x1b';
    EXPECT_LE(SafeModuleText(huge, MaxNameLength).size(), MaxNameLength);
    EXPECT_EQ(SafeModuleText(huge, MaxNameLength).find('\x1b'), std::string::npos);
    ModuleTexts texts;
    for (int i = 0; i < 300; ++i) texts.Names.push_back(SafeModuleText(huge, MaxNameLength));
    texts.Message = MessageLines(huge + "\n" + huge);
    ASSERT_EQ(texts.Message.size(), 2u);
    EXPECT_LE(texts.Message[0].size(), MaxMessageLineLength);
    platform::Page page{};
    DrawNowPlayingFrame(page, "SONG.MOD", s.Facts, texts, PlayView::Names);
    EXPECT_NE(RowText(page, TextsTop).find("more"), std::string::npos) << PageText(page);
    ExpectFrameWhole(page);

    // Figures that do not fit together, as a damaged position or a mistaken caller hands them.
    PatternText bad;
    bad.Pattern = 0, bad.Rows = 1 << 30, bad.Channels = 10, bad.Shown = 100, bad.CellWidth = -3;
    SongFacts wide = s.Facts;
    wide.Channels = INT_MAX, wide.Orders = INT_MAX;
    SongPosition p = At(INT_MAX, INT_MAX, INT_MAX);
    p.Order = INT_MAX, p.Seconds = -1e300, p.Levels = {NAN, -4, 1e30f};
    page = {};
    DrawNowPlayingFrame(page, "SONG.MOD", wide, texts, PlayView::Main);
    DrawNowPlayingPosition(page, wide, p, bad, PlayStatus{});
    ExpectFrameWhole(page);
    EXPECT_NE(RowText(page, 9).find("0:00"), std::string::npos);
}

TEST(PatternView, UnknownLengthShowsTheTimeAlone) {
    Module m = Load(AsString(songgen::MakeMod(songgen::MakeTune(3), "Cloud Nine")));
    for (double total : {0.0, std::nan(""), double(INFINITY), -5.0}) {
        SCOPED_TRACE(total);
        Screen s(m.get());
        s.Facts.TotalSeconds = total;
        SongPosition p = At(0, 1);
        p.Seconds = 65;
        s.Draw(p);
        EXPECT_EQ(Text(s.Page, 14, 9, 15), "1:05           ");
        EXPECT_EQ(s.Page.At(30, 9).Char, 176) << "an empty bar";
    }
    EXPECT_EQ(ClockText(std::nan("")), "0:00");
    EXPECT_EQ(ClockText(1e300), "99:59:59");
    EXPECT_EQ(ClockText(3725), "1:02:05");
}

TEST(PatternView, BottomLineNamesTheKeysAndShowsTheStatus) {
    platform::Page page{};
    auto status = [](bool paused, int volume, std::optional<double> sought) {
        PlayStatus s;
        s.Paused = paused, s.VolumePercent = volume, s.SoughtTo = sought;
        return s;
    };
    struct Case {
        PlayStatus Status;
        std::vector<std::string> Shown, NotShown;
    } cases[] = {
        {{}, {"100%"}, {"PAUSED", "\x1a"}},
        {status(true, 70, std::nullopt), {"PAUSED", "70%"}, {"\x1a"}},
        {status(false, 0, 83.4),
         {"0%",
          "\x1a"
          "1:23"},
         {"PAUSED"}},
        {status(true, 250, 36000.0 * 200),
         {"PAUSED", "100%",
          "\x1a"
          "99:59:59"},
         {"250"}},
    };
    for (const Case& c : cases) {
        DrawPlayStatus(page, c.Status);
        std::string line = RowText(page, StatusRow);
        SCOPED_TRACE(line);
        EXPECT_EQ(line.substr(3, 14), " [ESC] to END ");
        for (const char* key : {"Space", "\x1b\x1a", "PgUp", "PgDn", "+-", "Tab"})
            EXPECT_NE(line.find(key), std::string::npos) << key;
        for (const std::string& s : c.Shown) EXPECT_NE(line.find(s), std::string::npos) << s;
        // The status stands at the right, after the keys.
        for (const std::string& s : c.NotShown) EXPECT_EQ(line.find(s, 55), std::string::npos) << s;
        EXPECT_EQ(page.At(1, StatusRow).Char, 192);
        EXPECT_EQ(page.At(80, StatusRow).Char, 217);
    }
}

}  // namespace player

namespace player {

// The cursor moved across a module wider than the page: the view follows it, the rule marks
// the cursor's channel and the muted ones and counts those off each side; the meters follow.
TEST(PatternView, TheViewFollowsTheChannelCursor) {
    Module m = Load(WideMod(16, "Wide", "wide sample"));
    ASSERT_TRUE(m);
    Screen s(m.get());
    const int fit = ChannelsThatFit(s.Pattern);
    ASSERT_EQ(fit, 6);
    s.Status.Channels = 16;
    s.Status.Muted.assign(16, false);
    s.Status.Muted[12] = true;
    struct Case {
        int Cursor, First;
        const char* Left;
        const char* Right;
    } cases[] = {{0, 0, nullptr, "+10 more"}, {5, 0, nullptr, "+10 more"}, {6, 1, "+1", "+9 more"},
                 {15, 10, "+10", nullptr},    {11, 10, "+10", nullptr},    {3, 3, "+3", "+7 more"}};
    int first = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Cursor);
        first = FirstChannelShown(s.Pattern, first, c.Cursor);
        EXPECT_EQ(first, c.First);
        s.Pattern = FormatPattern(m.get(), 0, first, PatternCellColumns);
        ASSERT_EQ(s.Pattern.First, first);
        s.Status.Cursor = c.Cursor;
        DrawNowPlayingPosition(s.Page, s.Facts, At(0, 9), s.Pattern, s.Status);
        const std::string rule = RowText(s.Page, PatternRuleRow);
        if (c.Left)
            EXPECT_EQ(Text(s.Page, 2, PatternRuleRow, static_cast<int>(std::strlen(c.Left))), c.Left) << rule;
        else
            EXPECT_EQ(s.Page.At(2, PatternRuleRow).Char, 196) << rule;
        if (c.Right)
            EXPECT_NE(rule.find(c.Right), std::string::npos) << rule;
        else
            EXPECT_EQ(rule.find("more"), std::string::npos) << rule;
        for (int slot = 0; slot < fit; ++slot) {
            const int channel = first + slot, at = PatternCellAt(s.Pattern, slot);
            std::string cell = LibraryCell(m.get(), 0, 9, channel);
            EXPECT_EQ(Text(s.Page, at, PatternCurrentRow, 10), cell) << PageText(s.Page);
            // The label: the number, MUTE for a muted one, the cursor's highlighted.
            const std::string number = std::to_string(channel + 1);
            const int labelAt = channel == c.Cursor ? at + 1 : at + 1;
            EXPECT_EQ(Text(s.Page, labelAt, PatternRuleRow, static_cast<int>(number.size())), number) << rule;
            EXPECT_EQ(s.Page.At(labelAt, PatternRuleRow).Attr == AttrHighlight, channel == c.Cursor) << rule;
            EXPECT_EQ(rule.find(number + " MUTE") != std::string::npos, channel == 12) << rule;
            // The meter over the cell, numbered; shaded when muted.
            EXPECT_EQ(Text(s.Page, at + 1, 14, static_cast<int>(number.size())), number) << PageText(s.Page);
            EXPECT_EQ(s.Page.At(at + 1, 13).Char == 176, channel == 12) << channel;
        }
        ExpectFrameWhole(s.Page);
    }
}

// The names as the cells write them (hex), long message lines wrapped, Up and Down scrolled
// within what the page holds, with what lies below and above said on its rule.
TEST(PatternView, NamesPageScrollsWrapsAndCountsInHex) {
    ModuleTexts texts;
    for (int i = 0; i < 31; ++i) texts.Names.push_back("name " + std::to_string(i + 1));
    texts.Message = {std::string(30, 'a') + " " + std::string(30, 'b') + " " + std::string(18, 'c'), "short", "",
                     std::string(80, 'x')};
    for (int i = 0; i < 10; ++i) texts.Message.push_back("line " + std::to_string(i));
    // 11 name rows, the rule, 3 + 1 + 2 + 10 message lines: 28 lines for 14 rows.
    EXPECT_EQ(ModuleTextsScrollMost(texts), 28 - TextsRows);
    platform::Page page{};
    DrawModuleTexts(page, texts, 0);
    std::string shown = PageText(page);
    EXPECT_EQ(Text(page, 3, TextsTop + 1, 9), "01 name 1") << shown;
    EXPECT_EQ(Text(page, 29, TextsTop + 1, 10), "0C name 12") << shown;
    EXPECT_EQ(Text(page, 29, TextsTop + 11, 10), "16 name 22") << shown;
    EXPECT_EQ(Text(page, 55, TextsTop + 9, 10), "1F name 31") << shown;
    EXPECT_NE(RowText(page, TextsTop).find("+14 more"), std::string::npos) << shown;
    EXPECT_NE(RowText(page, TextsTop + 12).find("Message"), std::string::npos) << shown;
    DrawModuleTexts(page, texts, 100);  // scrolled as far as it goes
    shown = PageText(page);
    EXPECT_EQ(Text(page, 3, 24, 6), "line 9") << shown;
    EXPECT_EQ(RowText(page, TextsTop).find("more"), std::string::npos) << shown;
    EXPECT_NE(RowText(page, TextsTop)
                  .find("\x18"
                        "14"),
              std::string::npos)
        << shown;
    // A word longer than the page cut in two.
    EXPECT_EQ(Text(page, 3, TextsTop + 1, 6), "short ") << shown;
    EXPECT_EQ(Text(page, 3, TextsTop + 3, 76), std::string(76, 'x')) << shown;
    EXPECT_EQ(Text(page, 3, TextsTop + 4, 5), "xxxx ") << shown;
    // Wrapped at blanks.
    DrawModuleTexts(page, texts, 0);
    EXPECT_EQ(Text(page, 3, TextsTop + 13, 62), std::string(30, 'a') + " " + std::string(30, 'b') + " ")
        << PageText(page);
    EXPECT_EQ(Text(page, 3, TextsTop + 14, 19), std::string(18, 'c') + " ") << PageText(page);
}

TEST(PatternView, HelpPageNamesEveryKeyAndTheBottomLineTheLoop) {
    platform::Page page{};
    DrawTrakHelp(page);
    const std::string shown = PageText(page);
    for (const char* key :
         {"Esc", "Space", "PgUp PgDn", "Home", "+ -", "1 .. 9, 0", "< > , .", "m ", "s ", "l ", "Tab", "h ? F1"})
        EXPECT_NE(shown.find(key), std::string::npos) << key << "\n" << shown;
    PlayStatus status;
    status.Looping = true;
    DrawPlayStatus(page, status);
    EXPECT_NE(RowText(page, StatusRow).find("LOOP"), std::string::npos);
    EXPECT_NE(RowText(page, StatusRow).find("h Help"), std::string::npos);
    status.Looping = false;
    DrawPlayStatus(page, status);
    EXPECT_EQ(RowText(page, StatusRow).find("LOOP"), std::string::npos);
    // Times never run ahead: a 3.84 s song shows 0:03 of 0:03 at its end.
    EXPECT_EQ(ClockText(3.84), "0:03");
    EXPECT_EQ(ClockText(59.999), "0:59");
    EXPECT_EQ(ClockText(3599.9), "59:59");
}

}  // namespace player

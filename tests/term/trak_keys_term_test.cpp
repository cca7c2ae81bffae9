// trak.exe's listener keys on a real terminal, read back through the terminal emulator at
// 80 x 25: the channel view of a 4- and an 8-channel module with the cursor moved to the last
// channel, mutes marked, the names page, loop, Home, the help page, and a terminal shrunk
// below the page and grown back. The songs play to the tests' private PulseAudio.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pty_harness.h"
#include "pulse_server.h"
#include "shell_session.h"
#include "tone_mod.h"

namespace term {
namespace {

constexpr int RuleRow = 14;    // the pattern's rule: page row 15
constexpr int BottomRow = 24;  // the bottom line
constexpr int CellWidth = 10;  // a MOD's cell without the volume column

int CellColumn(int slot) { return 6 + slot * (CellWidth + 1); }

class TrakKeys : public ::testing::Test {
protected:
    TempDir songs;

    void SetUp() override {
        ASSERT_NE(testpulse::SharedServer(), nullptr) << "the private PulseAudio did not start";
        std::filesystem::create_symlink(std::string(QUIRNET_BUILD_DIR) + "/quirnet-player", songs.Path + "/trak.exe");
    }
    StartOptions Options(const std::string& song) {
        StartOptions o({songs.Path + "/trak.exe", song});
        o.cwd = songs.Path;
        o.env = testpulse::SharedServer()->ClientEnv();
        o.unsetEnv.emplace_back("QUIRNET_RENDER_DIR");
        return o;
    }
    void WriteSong(const std::string& name, const std::vector<std::uint8_t>& b) {
        std::ofstream(songs.Path + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    // The channel number labels on the rule, left to right, as read back.
    static std::vector<std::string> Labels(const PtyTerminal& t, int slots) {
        std::vector<std::string> labels;
        for (int slot = 0; slot < slots; ++slot) {
            std::string cell = t.Text(RuleRow, CellColumn(slot), 4);
            std::string label;
            for (char c : cell)
                if (c != ' ' && static_cast<unsigned char>(c) < 0x80) label += c;
            labels.push_back(label);
        }
        return labels;
    }
    static void End(PtyTerminal& t) {
        t.Send("\x1b");
        auto end = t.WaitExit();
        ASSERT_TRUE(end && end->IsExit(0)) << t.Dump();
    }
};

TEST_F(TrakKeys, FourChannelsSideBySideTheCursorAndTheMutesMarked) {
    WriteSong("four.mod", tonemod::ToneMod(4, 8));
    PtyTerminal t(Options("four.mod"));
    ASSERT_TRUE(t.WaitForScreenText("TRAKBLASTER", Millis{5000})) << t.Dump();
    ASSERT_TRUE(t.WaitUntil([&] { return t.Text(RuleRow, CellColumn(0) - 1, 1) == "┬"; }, Millis{2000})) << t.Dump();
    EXPECT_EQ(Labels(t, 4), (std::vector<std::string>{"1", "2", "3", "4"})) << t.Dump();
    EXPECT_EQ(t.RowText(RuleRow).find("more"), std::string::npos) << t.Dump();
    // The cursor's channel stands out: black on grey.
    EXPECT_EQ(CgaAttr(t.CellAt(RuleRow, CellColumn(0))), 0x70) << t.Dump();
    t.Send(">>>2");
    ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(RuleRow).find("2 MUTE") != std::string::npos; }, Millis{1000}))
        << t.Dump();
    EXPECT_EQ(CgaAttr(t.CellAt(RuleRow, CellColumn(3))), 0x70) << t.Dump();
    EXPECT_NE(CgaAttr(t.CellAt(RuleRow, CellColumn(0))), 0x70) << t.Dump();
    // The muted channel's meter is shaded over its cells.
    EXPECT_EQ(t.Text(12, CellColumn(1) + 1, 1), "░") << t.Dump();
    t.Send("m");
    ASSERT_TRUE(t.WaitForRowText(RuleRow, "4 MUTE", Millis{1000})) << t.Dump();
    t.Send("24");
    ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(RuleRow).find("MUTE") == std::string::npos; }, Millis{1000}))
        << t.Dump();
    End(t);
}

TEST_F(TrakKeys, EightChannelsScrollToTheLastAndTheNamesPage) {
    WriteSong("eight.mod", tonemod::ToneMod(8, 8, 0, "Eight tones"));
    PtyTerminal t(Options("eight.mod"));
    ASSERT_TRUE(t.WaitForScreenText("8 channels", Millis{5000})) << t.Dump();
    ASSERT_TRUE(t.WaitForRowText(RuleRow, "+2 more", Millis{2000})) << t.Dump();
    EXPECT_EQ(Labels(t, 6), (std::vector<std::string>{"1", "2", "3", "4", "5", "6"})) << t.Dump();
    // Each cell: note, sample, effect, ten wide: the volume column is gone.
    EXPECT_EQ(t.Text(19, CellColumn(5) - 1, 1), "│") << t.Dump();
    EXPECT_EQ(t.Text(19, CellColumn(6) - 1, 1), " ") << "a seventh cell\n" << t.Dump();
    t.Send(">>>>>>>>>");  // past the last channel: the cursor stays there
    ASSERT_TRUE(t.WaitUntil([&] { return Labels(t, 6).back() == "8"; }, Millis{1000})) << t.Dump();
    EXPECT_EQ(Labels(t, 6), (std::vector<std::string>{"3", "4", "5", "6", "7", "8"})) << t.Dump();
    EXPECT_EQ(t.Text(RuleRow, 1, 2), "+2") << t.Dump();
    EXPECT_EQ(t.RowText(RuleRow).find("more"), std::string::npos) << t.Dump();
    EXPECT_EQ(CgaAttr(t.CellAt(RuleRow, CellColumn(5))), 0x70) << t.Dump();
    // The meters follow: numbered 3 to 8 under them.
    EXPECT_EQ(t.Text(13, CellColumn(0) + 1, 1), "3") << t.Dump();
    EXPECT_EQ(t.Text(13, CellColumn(5) + 1, 1), "8") << t.Dump();
    // m reaches a channel beyond the digits' first ten just as well: here the eighth.
    t.Send("m");
    ASSERT_TRUE(t.WaitForRowText(RuleRow, "8 MUTE", Millis{1000})) << t.Dump();

    t.Send("\t");
    ASSERT_TRUE(t.WaitForRowText(9, "Samples", Millis{1000})) << t.Dump();
    for (int s = 1; s <= 4; ++s) {
        char name[16];
        std::snprintf(name, sizeof name, "%02X tone %d", s, s);
        EXPECT_NE(t.ScreenText().find(name), std::string::npos) << name << "\n" << t.Dump();
    }
    t.Send("\t");
    ASSERT_TRUE(t.WaitForRowText(RuleRow, "8 MUTE", Millis{1000})) << t.Dump();
    End(t);
}

TEST_F(TrakKeys, LoopHomeAndTheHelpPage) {
    WriteSong("tones.mod", tonemod::ToneMod(4, 8));
    PtyTerminal t(Options("tones.mod"));
    ASSERT_TRUE(t.WaitForScreenText("TRAKBLASTER", Millis{5000})) << t.Dump();
    t.Send("l");
    ASSERT_TRUE(t.WaitForRowText(BottomRow, "LOOP", Millis{1000})) << t.Dump();
    t.Send("L");
    ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(BottomRow).find("LOOP") == std::string::npos; }, Millis{1000}))
        << t.Dump();

    // Home: back to the start, and the note says where the seek went.
    ASSERT_TRUE(t.WaitUntil([&] { return t.Text(8, 13, 4) == "0:02"; }, Millis{4000})) << t.Dump();
    t.Send("\x1b[H");
    ASSERT_TRUE(t.WaitUntil([&] { return t.Text(8, 13, 4) == "0:00"; }, Millis{1000})) << t.Dump();
    EXPECT_NE(t.RowText(BottomRow).find("→0:00"), std::string::npos) << t.Dump();

    // Help: every key a line; Esc takes it away and the song plays on; any other key the same,
    // and does nothing else (Space does not pause).
    for (const char* open : {"h", "?", "\x1bOP"}) {
        SCOPED_TRACE(open + (open[0] == '\x1b' ? 1 : 0));
        t.Send(open);
        ASSERT_TRUE(t.WaitForRowText(9, "Keys", Millis{1000})) << t.Dump();
        for (const char* key : {"Esc", "Space", "PgUp PgDn", "Home", "1 .. 9, 0", "< > , .", "Tab", "h ? F1"})
            EXPECT_NE(t.ScreenText().find(key), std::string::npos) << key << "\n" << t.Dump();
        t.Send(open[0] == 'h' ? "\x1b" : " ");
        ASSERT_TRUE(t.WaitForRowText(RuleRow, "┬", Millis{1500})) << t.Dump();
        t.BytesDuring(Millis{200});
        EXPECT_FALSE(t.Exit()) << "the help page's key ended the song";
        EXPECT_EQ(t.RowText(BottomRow).find("PAUSED"), std::string::npos) << t.Dump();
    }
    End(t);
}

TEST_F(TrakKeys, ShrunkBelowThePageTheNoteSaysWhatPlaysAndGrownTheSongIsBack) {
    WriteSong("tones.mod", tonemod::ToneMod(4, 8));
    PtyTerminal t(Options("tones.mod"));
    ASSERT_TRUE(t.WaitForScreenText("TRAKBLASTER", Millis{5000})) << t.Dump();
    t.Send(" ");  // paused: nothing moves on the page, and still the resize is seen
    ASSERT_TRUE(t.WaitForRowText(BottomRow, "PAUSED", Millis{1000})) << t.Dump();
    t.Resize(20, 60);
    ASSERT_TRUE(t.WaitForScreenText("TONES.MOD is playing. Esc ends it.", Millis{1500})) << t.Dump();
    EXPECT_NE(t.ScreenText().find("80 x 25"), std::string::npos) << t.Dump();
    t.Resize(10, 20);
    ASSERT_TRUE(t.WaitForScreenText("Esc ends it.", Millis{1500})) << t.Dump();
    EXPECT_NE(t.ScreenText().find("TONES.MOD"), std::string::npos) << t.Dump();
    t.Send(" ");
    t.Resize(25, 80);
    ASSERT_TRUE(t.WaitForScreenText("TRAKBLASTER", Millis{1500})) << t.Dump();
    ASSERT_TRUE(t.WaitForRowText(RuleRow, "┬", Millis{1000})) << t.Dump();
    EXPECT_EQ(t.ScreenText().find("Esc ends it"), std::string::npos) << t.Dump();
    // The song played on meanwhile: the clock moves.
    const std::string clock = t.Text(8, 13, 4);
    EXPECT_TRUE(t.WaitUntil([&] { return t.Text(8, 13, 4) != clock; }, Millis{2000})) << t.Dump();
    End(t);
}

}  // namespace
}  // namespace term

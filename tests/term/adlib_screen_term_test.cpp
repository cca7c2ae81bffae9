// playrol.exe and play.exe started from the shell, read back through the terminal emulator:
// the shell's screen untouched while nothing is pressed; a key's answer on row 5 in the place
// of "Now Playing Request..." for 2 s, then the row back cell for cell; the voices page on Tab
// and the shell's screen back on Tab again; the keys' page on h, closed by any key.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "pty_harness.h"
#include "pulse_server.h"
#include "shell_session.h"
#include "song_drive.h"
#include "songs.h"

namespace term {
namespace {

bool Write(const std::string& path, const songgen::Bytes& b) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    return std::fclose(f) == 0 && ok;
}

// Thirty seconds of long notes, as QUEUE.ROL / QUEUE.MUS: the only entries under Q.
songgen::Tune LongTune() {
    songgen::Tune t;
    t.Instrument = 0;
    for (int i = 0; i < 15; ++i) t.Melody.push_back({60 + i % 7, 10});
    for (int i = 0; i < 5; ++i) t.Bass.push_back({36 + i % 3, 30});
    t.StepCount = 150;
    return t;
}

// Every cell: its character and its colours.
using Cells = std::vector<std::string>;
Cells CellsOf(const PtyTerminal& t) {
    Cells cells;
    for (int r = 0; r < t.Rows(); ++r)
        for (int c = 0; c < t.Cols(); ++c) {
            Cell cell = t.CellAt(r, c);
            cells.push_back(cell.text + "/" + std::to_string(CgaAttr(cell)));
        }
    return cells;
}
// The cells that differ, as "row,col" (from 1), for the failure's message.
std::string Differences(const Cells& a, const Cells& b) {
    std::string out;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i]) out += std::to_string(i / 80 + 1) + "," + std::to_string(i % 80 + 1) + " ";
    return out.empty() ? "none" : out;
}

struct ScreenCase {
    const char* name;
    const char* file;
};
void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }

// On the private PulseAudio and on the private PipeWire.
class AdlibScreen : public ::testing::TestWithParam<std::tuple<testpulse::ServerKind, ScreenCase>> {
protected:
    const ScreenCase& Case() const { return std::get<1>(GetParam()); }
    ShellSandbox sandbox;
    std::unique_ptr<PtyTerminal> t;
    Cells shell;  // the shell's screen as the run began

    void SetUp() override {
        ASSERT_TRUE(MakeDemoDrive(sandbox.DriveC()));
        const std::string adlib = sandbox.DriveC() + "/adlib/";
        ASSERT_TRUE(Write(adlib + "queue.rol", songgen::MakeRol(LongTune())) &&
                    Write(adlib + "queue.mus", songgen::MakeMus(LongTune(), "Queue")) &&
                    Write(adlib + "queue.snd", songgen::MakeSnd()));
        testpulse::PulseServer* server = testpulse::SharedServer(std::get<0>(GetParam()));
        ASSERT_NE(server, nullptr) << "the private " << testpulse::ServerName(std::get<0>(GetParam()))
                                   << " did not start";
        StartOptions options = sandbox.Options();
        for (const auto& e : server->ClientEnv()) options.env.push_back(e);
        options.unsetEnv.emplace_back("QUIRNET_RENDER_DIR");
        t = std::make_unique<PtyTerminal>(options);
        ASSERT_TRUE(WaitForStatusHeadings(*t) && WaitForSelection(*t, 1)) << t->Dump();
        // Q, then down to the kind asked for (the MUS sorts before the ROL).
        t->Send("Q");
        ASSERT_TRUE(t->WaitUntil([&] { return t->Dump().find("QUEUE.ROL") != std::string::npos; })) << t->Dump();
        if (std::string(Case().file) == "QUEUE.ROL") t->Send("\x1b[B");
        t->BytesDuring(Millis{300});
        t->Send("\r");
        ASSERT_TRUE(t->WaitUntil([&] { return t->Text(4, 57, 22) == "Now Playing Request..."; })) << t->Dump();
        ASSERT_GT(FindChildProcess(t->Pid(), QUIRNET_BUILD_DIR "/quirnet-player", Millis{5000}), 0) << t->Dump();
        t->BytesDuring(Millis{500});
        shell = CellsOf(*t);
    }
    void TearDown() override {
        if (!t) return;
        t->Send("\x1b");
        WaitForNoChildren(*t, t->Pid(), Millis{4000});
    }
    // Row 5 from column 58, as the answer stands there.
    std::string Answer() const { return t->Text(4, 57, 22); }
};

TEST_P(AdlibScreen, KeysAreAnsweredOnRowFiveAndTheRowComesBack) {
    t->BytesDuring(Millis{800});
    EXPECT_EQ(CellsOf(*t), shell) << "drawn over while nothing was pressed\n" << t->Dump();
    struct Step {
        const char* keys;
        std::string answer;
    };
    const Step steps[] = {
        {" ", "Paused                "},
        {" ", "Playing               "},
        {"-", "Volume 90%            "},
        {"3", "Voice 3 off           "},
        {"3", "Voice 3 on            "},
        {"l", "Loop on               "},
        {"\x1b[C", ""},  // the position after the seek: "0:0x / 0:30"
    };
    const int answerAttr = CgaAttr(t->CellAt(4, 57));
    for (const Step& s : steps) {
        SCOPED_TRACE(s.keys);
        t->Send(s.keys);
        ASSERT_TRUE(t->WaitUntil([&] { return Answer() != shell[4 * 80 + 57].substr(0, 1) + "ow Playing Request..."; },
                                 Millis{1000}))
            << t->Dump();
        t->BytesDuring(Millis{200});
        if (!s.answer.empty())
            EXPECT_EQ(Answer(), s.answer) << t->Dump();
        else
            EXPECT_NE(Answer().find(" / 0:30"), std::string::npos) << t->Dump();
        for (int c = 57; c < 79; ++c) EXPECT_EQ(CgaAttr(t->CellAt(4, c)), answerAttr) << c;
        // Only the answer's place changed.
        Cells now = CellsOf(*t);
        for (std::size_t i = 0; i < now.size(); ++i)
            if (i / 80 != 4 || i % 80 < 57 || i % 80 > 78) {
                EXPECT_EQ(now[i], shell[i]) << "cell " << i;
            }
        // Back after 2 s, cell for cell, when no key follows.
        if (&s == &steps[std::size(steps) - 1]) {
            ASSERT_TRUE(t->WaitUntil([&] { return CellsOf(*t) == shell; }, Millis{2600}))
                << Differences(CellsOf(*t), shell) << "\n"
                << t->Dump();
        }
    }
}

TEST_P(AdlibScreen, TabShowsTheVoicesAndGivesTheShellsScreenBack) {
    t->Send("\t");
    ASSERT_TRUE(t->WaitForScreenText("Instrument", Millis{2000})) << t->Dump();
    t->BytesDuring(Millis{300});
    const std::string screen = t->ScreenText();
    EXPECT_NE(screen.find("Now Playing " + std::string(Case().file)), std::string::npos) << t->Dump();
    EXPECT_NE(screen.find("Nuked OPL3"), std::string::npos) << t->Dump();
    EXPECT_NE(screen.find(" / 0:30"), std::string::npos) << t->Dump();
    const bool rol = std::string(Case().file) == "QUEUE.ROL";
    EXPECT_NE(t->RowText(9).find(rol ? "BRASS1" : "0 BRASS1"), std::string::npos) << t->Dump();
    EXPECT_NE(t->RowText(10).find(rol ? "BASS1" : "4 BASS1"), std::string::npos) << t->Dump();
    for (int v = 0; v < 9; ++v) EXPECT_EQ(t->Text(9 + v, 4, 3), std::to_string(v + 1) + "  ") << t->Dump();
    // The time moves, the voice's note is shown; m on the cursor's voice mutes it.
    const std::string time = t->Text(7, 13, 5);
    t->Send(">m");
    ASSERT_TRUE(t->WaitUntil([&] { return t->RowText(10).find("muted") != std::string::npos; }, Millis{2000}))
        << t->Dump();
    t->BytesDuring(Millis{1200});
    EXPECT_NE(t->Text(7, 13, 5), time) << "the time stood still";
    EXPECT_NE(t->Text(9, 37, 3), "   ") << "no note on voice 1\n" << t->Dump();
    // Tab again: the shell's screen as it was, without the answer the m had on row 5.
    t->Send("\t");
    ASSERT_TRUE(t->WaitUntil([&] { return CellsOf(*t) == shell; }, Millis{2000}))
        << Differences(CellsOf(*t), shell) << "\n"
        << t->Dump();
}

TEST_P(AdlibScreen, HelpShowsTheKeysAndAnyKeyClosesIt) {
    t->Send("h");
    ASSERT_TRUE(t->WaitForScreenText("Any key closes this page.", Millis{2000})) << t->Dump();
    EXPECT_NE(t->ScreenText().find("mute and unmute voice 1 ... 10"), std::string::npos) << t->Dump();
    // Space closes it and does nothing else: the song is not paused, no answer comes.
    t->Send(" ");
    ASSERT_TRUE(t->WaitUntil([&] { return CellsOf(*t) == shell; }, Millis{2000}))
        << Differences(CellsOf(*t), shell) << "\n"
        << t->Dump();
    t->BytesDuring(Millis{500});
    EXPECT_EQ(CellsOf(*t), shell) << t->Dump();
    // Over the voices page: closing it gives the voices page back.
    t->Send("\t");
    ASSERT_TRUE(t->WaitForScreenText("Instrument", Millis{2000})) << t->Dump();
    t->Send("?");
    ASSERT_TRUE(t->WaitForScreenText("Any key closes this page.", Millis{2000})) << t->Dump();
    t->Send("x");
    ASSERT_TRUE(t->WaitUntil([&] { return t->ScreenText().find("Any key closes") == std::string::npos; }, Millis{2000}))
        << t->Dump();
    EXPECT_NE(t->ScreenText().find("Instrument"), std::string::npos) << t->Dump();
    t->Send("\t");
    ASSERT_TRUE(t->WaitUntil([&] { return CellsOf(*t) == shell; }, Millis{2000}))
        << Differences(CellsOf(*t), shell) << "\n"
        << t->Dump();
}

const ScreenCase ScreenCases[] = {{"Rol", "QUEUE.ROL"}, {"Mus", "QUEUE.MUS"}};
INSTANTIATE_TEST_SUITE_P(Players, AdlibScreen, testpulse::OnBothServers(ScreenCases),
                         testpulse::CaseOnServerName<ScreenCase>);

}  // namespace
}  // namespace term

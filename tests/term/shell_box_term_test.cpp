// A player's box from the shell's menu: the box drawn over the shell's screen goes and
// leaves the shell's own cells while the song plays on, and damaged songs end with their
// box whichever key answers it, the shell back at its menu.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "pty_harness.h"
#include "pulse_server.h"
#include "shell_checks.h"
#include "shell_session.h"
#include "song_drive.h"
#include "songs.h"

namespace term {
namespace {

namespace fs = std::filesystem;
using Bytes = songgen::Bytes;

bool Write(const std::string& path, const Bytes& b) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    return std::fclose(f) == 0 && ok;
}

void PutU32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}
void PutF32(Bytes& b, std::size_t at, float f) {
    std::uint32_t v;
    std::memcpy(&v, &f, sizeof v);
    PutU32(b, at, v);
}

// Offsets in our generated songs: a ROL's basic tempo and first tempo multiplier, a MUS's
// data size.
constexpr std::size_t RolTempo = 197, RolMultiplier = 205, MusDataSize = 42;

// c:\adlib with both AdLib players, c:\trakblas with the module player.
void LayPlayers(const ShellSandbox& box) {
    for (const char* dir : {"adlib", "trakblas"}) fs::create_directory(box.DriveC() + "/" + dir);
    for (const char* as : {"adlib/playrol.exe", "adlib/play.exe", "trakblas/trak.exe"})
        ASSERT_TRUE(LinkPlayer(box.DriveC() + "/" + as)) << as;
}

// Every cell but those that move by themselves (the status row from column 42, where the
// clock and the player's messages stand, and the credit lines): its text and PC colours.
std::vector<std::string> StillCells(const PtyTerminal& t) {
    std::vector<std::string> rows;
    for (int r = 0; r < 25; ++r) {
        std::string row;
        for (int c = 0; c < 80; ++c) {
            const bool moves = (r == 4 && c >= 41) || ((r == 13 || r == 14) && c >= 48 && c < 72);
            if (moves) {
                row += '.';
                continue;
            }
            char attr[8];
            std::snprintf(attr, sizeof attr, "%02X", CgaAttr(t.CellAt(r, c)) & 0xFF);
            row += t.CellAt(r, c).text + attr;
        }
        rows.push_back(row);
    }
    return rows;
}

// Types the first letter of `name` and waits until the panel's selection is that entry.
bool SelectByLetter(PtyTerminal& t, const std::string& name) {
    t.Send(name.substr(0, 1));
    return t.WaitUntil([&] {
        std::optional<PanelRow> row = SelectedRow(t);
        return row && row->name == name && SettledOn(t, row->number);
    });
}

class ShellBox : public ::testing::Test {
protected:
    // The server the songs play to; ShellBoxOn runs a test against each.
    virtual testpulse::ServerKind Kind() const { return testpulse::ServerKind::PulseAudio; }
    testpulse::PulseServer* Server() const { return testpulse::SharedServer(Kind()); }
    StartOptions Options(const ShellSandbox& box) {
        StartOptions o = box.Options();
        for (const auto& e : Server()->ClientEnv()) o.env.push_back(e);
        o.unsetEnv.emplace_back("QUIRNET_RENDER_DIR");
        return o;
    }
};

// A bank that lacks one of the song's instruments: the box names it over the shell's
// screen, and after the key the shell's screen is whole again while the song plays.
class ShellBoxOn : public ShellBox, public ::testing::WithParamInterface<testpulse::ServerKind> {
protected:
    testpulse::ServerKind Kind() const override { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Servers, ShellBoxOn, ::testing::ValuesIn(testpulse::BothServers), testpulse::ServerParamName);

TEST_P(ShellBoxOn, TheShellsScreenIsWholeAgainAfterTheBoxWhileTheSongPlays) {
    ASSERT_NE(Server(), nullptr) << "the private " << testpulse::ServerName(Kind()) << " did not start";
    ShellSandbox box;
    LayPlayers(box);
    const std::string adlib = box.DriveC() + "/adlib";
    ASSERT_TRUE(Write(adlib + "/standard.bnk", songgen::MakeBnk()));
    Bytes rol = songgen::MakeRol(songgen::MakeTune(2));
    // The bass voice's instrument renamed to one the bank lacks.
    std::string bass = songgen::Instruments()[static_cast<std::size_t>(songgen::BassInstrument())].Name;
    std::string bytes(rol.begin(), rol.end());
    std::size_t at = bytes.rfind(bass + std::string(1, '\0'));
    ASSERT_NE(at, std::string::npos);
    const std::string ghost = std::string("GHOST77").substr(0, bass.size());
    bytes.replace(at, bass.size(), ghost);
    ASSERT_TRUE(Write(adlib + "/ghost.rol", Bytes(bytes.begin(), bytes.end())));

    Session s(Options(box));
    PtyTerminal& t = s.T();
    ASSERT_TRUE(WaitForStatusHeadings(t) && WaitForSelected(t, 1)) << t.Dump();
    ASSERT_EQ(SelectedRow(t)->name, "GHOST.ROL") << t.Dump();
    const std::vector<std::string> before = StillCells(t);

    t.Send("\r");
    ASSERT_TRUE(t.WaitForScreenText("lacks the instrument " + ghost, Millis{5000})) << t.Dump();
    ASSERT_TRUE(t.WaitForScreenText("Press a key to go on.", Millis{1000})) << t.Dump();
    ASSERT_NE(StillCells(t), before) << "no box over the shell's screen\n" << t.Dump();
    t.Send(" ");
    EXPECT_TRUE(t.WaitUntil([&] { return StillCells(t) == before; }, Millis{1500}))
        << "the box's area is not the shell's again\n"
        << t.Dump();
    EXPECT_EQ(t.ScreenText().find("Press a key"), std::string::npos) << t.Dump();
    // The shell's messages of a playback stand on its status row.
    EXPECT_EQ(t.Text(4, 57, 22), "Now Playing Request...") << t.Dump();
    // Still playing, and still whole a moment later.
    t.BytesDuring(Millis{500});
    ASSERT_FALSE(ChildProcesses(s.Shell()).empty()) << "the song ended already";
    EXPECT_EQ(StillCells(t), before) << t.Dump();

    t.Send("\x1b");
    ASSERT_TRUE(WaitNoChildren(s.Shell(), Millis{3000})) << "Esc did not end the song";
    ASSERT_TRUE(t.WaitUntil([&] { return t.Text(4, 41, 12) == "INSTRUCTIONS" && ScreenFaults(t).empty(); }))
        << ScreenFaults(t) << t.Dump();
    s.EndWithEsc();
}

// Damaged songs from the menu: each ends within a second with its box, and whatever key
// answers it (any key, Esc, Ctrl-C, which ends the player by its break) the shell is back at
// its menu and goes on.
struct DamagedSong {
    const char* File;  // in c:\adlib or c:\trakblas
    const char* Listed;
    const char* Box;
    std::function<Bytes()> Make;
};

const DamagedSong DamagedSongs[] = {
    {"adlib/huge.rol", "HUGE.ROL", "The song does not load: it is damaged or not a ROL song.",
     [] {
         Bytes b = songgen::MakeRol(songgen::MakeTune(1));
         PutF32(b, RolTempo, 1e22f);
         PutF32(b, RolMultiplier, 1e-37f);
         return b;
     }},
    {"adlib/cut.rol", "CUT.ROL", "The song does not load: it is damaged or not a ROL song.",
     [] {
         Bytes b = songgen::MakeRol(songgen::MakeTune(1));
         b.resize(b.size() / 2);
         return b;
     }},
    {"adlib/wide.mus", "WIDE.MUS", "The song does not load: it is damaged or not a MUS song.",
     [] {
         Bytes b = songgen::MakeMus(songgen::MakeTune(1), "wide");
         PutU32(b, MusDataSize, 0xFFFFFFF0u);
         return b;
     }},
    {"trakblas/torn.mod", "TORN.MOD", "The song does not load: it is damaged or not a module.",
     [] {
         Bytes b = songgen::MakeMod(songgen::MakeTune(1), "torn");
         b.resize(600);
         return b;
     }},
};

struct Answer {
    const char* Name;
    const char* Key;
};

void PrintTo(const Answer& a, std::ostream* os) { *os << a.Name; }

class ShellDamaged : public ShellBox, public ::testing::WithParamInterface<Answer> {};

TEST_P(ShellDamaged, EachEndsWithItsBoxAndTheShellGoesOn) {
    ASSERT_NE(Server(), nullptr) << "the private PulseAudio did not start";
    ShellSandbox box;
    LayPlayers(box);
    ASSERT_TRUE(Write(box.DriveC() + "/adlib/standard.bnk", songgen::MakeBnk()));
    ASSERT_TRUE(Write(box.DriveC() + "/adlib/wide.snd", songgen::MakeSnd()));
    for (const DamagedSong& song : DamagedSongs) ASSERT_TRUE(Write(box.DriveC() + "/" + song.File, song.Make()));

    Session s(Options(box));
    PtyTerminal& t = s.T();
    ASSERT_TRUE(WaitForStatusHeadings(t) && WaitForSelected(t, 1)) << t.Dump();
    for (const DamagedSong& song : DamagedSongs) {
        SCOPED_TRACE(song.Listed);
        ASSERT_TRUE(SelectByLetter(t, song.Listed)) << t.Dump();
        const int number = SelectedRow(t)->number;
        auto enter = Clock::now();
        t.Send("\r");
        ASSERT_TRUE(t.WaitForScreenText(song.Box, Millis{3000})) << t.Dump();
        EXPECT_LT(std::chrono::duration_cast<Millis>(Clock::now() - enter).count(), 1000) << "the box came late";
        // The box waits for its key.
        t.BytesDuring(Millis{200});
        ASSERT_FALSE(ChildProcesses(s.Shell()).empty()) << "the box did not wait\n" << t.Dump();
        t.Send(GetParam().Key);
        ASSERT_TRUE(WaitNoChildren(s.Shell(), Millis{1000})) << "the player runs on\n" << t.Dump();
        ASSERT_TRUE(t.WaitUntil([&] {
            return t.Text(4, 41, 12) == "INSTRUCTIONS" && SettledOn(t, number) && ScreenFaults(t).empty();
        })) << ScreenFaults(t)
            << t.Dump();
        EXPECT_EQ(t.ScreenText().find("does not load"), std::string::npos) << t.Dump();
        ASSERT_FALSE(t.Exit()) << "the shell ended\n" << t.Dump();
    }
    // The shell still has the keys.
    t.Send("\x1b[H");
    EXPECT_TRUE(WaitForSelected(t, 1)) << t.Dump();
    s.ExpectQuiet();
    s.EndWithEsc();
}

const Answer Answers[] = {{"AnyKey", " "}, {"Esc", "\x1b"}, {"CtrlC", "\x03"}};

INSTANTIATE_TEST_SUITE_P(Keys, ShellDamaged, ::testing::ValuesIn(Answers),
                         [](const ::testing::TestParamInfo<Answer>& p) { return std::string(p.param.Name); });

}  // namespace
}  // namespace term

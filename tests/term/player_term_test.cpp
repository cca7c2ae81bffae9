// The player on a real terminal: trak.exe's now-playing screen and the message box of a
// failure, read back through the terminal emulator, and the terminal as it was afterwards.
// The songs play to a private PulseAudio that the tests start themselves; what playing shows
// is also seen with a private PipeWire.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <libopenmpt/libopenmpt.h>

#include "pty_harness.h"
#include "pulse_server.h"
#include "shell_session.h"
#include "song_drive.h"
#include "songs.h"
#include "test_songs.h"

namespace term {
namespace {

std::string PlayerProgram() { return std::string(QUIRNET_BUILD_DIR) + "/quirnet-player"; }

bool Write(const std::string& path, const songgen::Bytes& b) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    return std::fclose(f) == 0 && ok;
}

class PlayerTerm : public ::testing::Test {
protected:
    // The server the songs play to; PlayerTermOn runs a test against each.
    virtual testpulse::ServerKind Kind() const { return testpulse::ServerKind::PulseAudio; }
    testpulse::PulseServer* Server() const { return testpulse::SharedServer(Kind()); }
    TempDir songs;

    void SetUp() override {
        ASSERT_NE(Server(), nullptr) << "the private " << testpulse::ServerName(Kind()) << " did not start";
        for (const char* as : {"trak.exe", "playrol.exe", "play.exe"})
            std::filesystem::create_symlink(PlayerProgram(), songs.Path + "/" + as);
    }
    StartOptions Options(std::vector<std::string> argv) {
        StartOptions o(std::move(argv));
        o.cwd = songs.Path;
        o.env = Server()->ClientEnv();
        o.unsetEnv.emplace_back("QUIRNET_RENDER_DIR");
        return o;
    }
    // The terminal as the user had it: normal screen, visible cursor.
    void ExpectHandedBack(const PtyTerminal& t) {
        EXPECT_FALSE(t.AltScreen()) << t.Dump();
        EXPECT_TRUE(t.CursorVisible()) << t.Dump();
    }
};

class PlayerTermOn : public PlayerTerm, public ::testing::WithParamInterface<testpulse::ServerKind> {
protected:
    testpulse::ServerKind Kind() const override { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Servers, PlayerTermOn, ::testing::ValuesIn(testpulse::BothServers),
                         testpulse::ServerParamName);

TEST_P(PlayerTermOn, NowPlayingScreenShowsTheModuleAndMoves) {
    songgen::Bytes mod = testsongs::LongMod(3, "Cloud Nine");
    ASSERT_TRUE(Write(songs.Path + "/Cloud Nine.mod", mod));
    PtyTerminal t(Options({songs.Path + "/trak.exe", "Cloud Nine.mod"}));
    ASSERT_TRUE(t.WaitForScreenText("TRAKBLASTER", Millis{5000})) << t.Dump();
    ASSERT_TRUE(t.WaitForScreenText("Cloud Nine", Millis{2000})) << t.Dump();
    EXPECT_TRUE(t.AltScreen());
    EXPECT_FALSE(t.CursorVisible());
    EXPECT_NE(t.ScreenText().find("Now Playing CLOUDN~1.MOD"), std::string::npos) << t.Dump();
    EXPECT_NE(t.RowText(6).find("4 channels"), std::string::npos) << t.Dump();
    EXPECT_EQ(t.Text(0, 0, 1), "┌") << t.Dump();
    EXPECT_EQ(CgaAttr(t.CellAt(5, 13)), 0x1E) << t.Dump();  // the title in yellow on blue
    EXPECT_EQ(CgaAttr(t.CellAt(1, 40)), 0x13) << t.Dump();

    // The time goes on, the rows move; only changed cells go out (a full page is 2000 cells).
    std::string time = t.Text(8, 13, 15), row = t.Text(7, 51, 5);
    EXPECT_TRUE(t.WaitUntil([&] { return t.Text(8, 13, 15) != time; }, Millis{2500})) << t.Dump();
    EXPECT_TRUE(t.WaitUntil([&] { return t.Text(7, 51, 5) != row; }, Millis{1000})) << t.Dump();
    std::size_t second = t.BytesDuring(Millis{1000});
    EXPECT_GT(second, 0u);
    EXPECT_LT(second, 20000u) << "whole frames sent";

    t.Send("\x1b");
    auto end = t.WaitExit();
    ASSERT_TRUE(end && end->IsExit(0)) << t.Dump();
    ExpectHandedBack(t);
    EXPECT_EQ(t.ScreenText().find("TRAKBLASTER"), std::string::npos) << t.Dump();
}

// The pattern on screen is the library's text of the row playing, highlighted in the
// middle; Tab shows the sample names and the absence of a message, and Tab again the pattern.
TEST_P(PlayerTermOn, PatternFollowsTheSongAndTabShowsTheNames) {
    songgen::Bytes mod = testsongs::LongMod(3, "Cloud Nine");
    ASSERT_TRUE(Write(songs.Path + "/cloud.mod", mod));
    openmpt_module* m =
        openmpt_module_create_from_memory2(mod.data(), mod.size(), openmpt_log_func_silent, nullptr,
                                           openmpt_error_func_ignore, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(m, nullptr);
    std::vector<std::string> rows;
    for (int r = 0; r < 64; ++r) {
        std::string line;
        for (int c = 0; c < 4; ++c) {
            const char* cell = openmpt_module_format_pattern_row_channel(m, 0, r, c, 0, 0);
            // A MOD's cell goes without the volume column it never fills: "C-5 01 .. A0F" as "C-5 01 A0F".
            std::string shown = cell;
            openmpt_free_string(cell);
            if (shown.size() == 13) shown.erase(7, 3);
            line += std::string("\u2502") + shown;
        }
        rows.push_back(line);
    }
    openmpt_module_destroy(m);

    PtyTerminal t(Options({songs.Path + "/trak.exe", "cloud.mod"}));
    ASSERT_TRUE(t.WaitForScreenText("TRAKBLASTER", Millis{5000})) << t.Dump();
    // Screen row 20 (19 from 0): the row number, then each channel's cell after a rule.
    int seen = 0, last = -1;
    auto shownRowMatches = [&] {
        std::string number = t.Text(19, 2, 2), field = t.Text(7, 51, 2);
        if (number != field || number.find_first_not_of("0123456789") != std::string::npos) return false;
        int r = std::stoi(number);
        if (r >= 64 || t.Text(19, 5, 44) != rows[static_cast<std::size_t>(r)]) return false;
        if (r != last) ++seen, last = r;
        return seen >= 3;
    };
    EXPECT_TRUE(t.WaitUntil(shownRowMatches, Millis{3000})) << t.Dump();
    EXPECT_EQ(CgaAttr(t.CellAt(19, 10)), 0x70) << t.Dump();
    EXPECT_EQ(CgaAttr(t.CellAt(18, 10)) == 0x70, false) << t.Dump();
    EXPECT_NE(t.RowText(24).find("[ESC] to END"), std::string::npos) << t.Dump();
    EXPECT_NE(t.RowText(24).find("100%"), std::string::npos) << t.Dump();

    t.Send("\t");
    ASSERT_TRUE(t.WaitForScreenText("01 quirnet melody", Millis{2000})) << t.Dump();
    EXPECT_NE(t.ScreenText().find("02 quirnet bass"), std::string::npos) << t.Dump();
    EXPECT_NE(t.ScreenText().find("no message of its own"), std::string::npos) << t.Dump();
    t.Send("\t");
    ASSERT_TRUE(t.WaitUntil([&] { return t.ScreenText().find("quirnet melody") == std::string::npos; }, Millis{2000}))
        << t.Dump();
    seen = 0;
    EXPECT_TRUE(t.WaitUntil(shownRowMatches, Millis{3000})) << t.Dump();

    t.Send("\x1b");
    auto end = t.WaitExit();
    ASSERT_TRUE(end && end->IsExit(0)) << t.Dump();
}

TEST_F(PlayerTerm, FailureBoxIsHeldUntilAKey) {
    ASSERT_TRUE(Write(songs.Path + "/broken.mod", songgen::Bytes(600, 7)));
    PtyTerminal t(Options({songs.Path + "/trak.exe", "broken.mod"}));
    ASSERT_TRUE(t.WaitForScreenText("The song does not load", Millis{5000})) << t.Dump();
    EXPECT_NE(t.ScreenText().find(" BROKEN.MOD "), std::string::npos) << t.Dump();
    EXPECT_NE(t.ScreenText().find("Press a key."), std::string::npos) << t.Dump();
    t.BytesDuring(Millis{700});
    EXPECT_FALSE(t.Exit()) << "the box did not wait";
    EXPECT_NE(t.ScreenText().find("The song does not load"), std::string::npos) << t.Dump();
    t.Send("x");
    auto end = t.WaitExit();
    ASSERT_TRUE(end && end->IsExit(1)) << t.Dump();
    ExpectHandedBack(t);
    // The reason stays readable on the terminal afterwards, from standard error.
    EXPECT_NE(t.ScreenText().find("trak.exe: BROKEN.MOD: The song does not load"), std::string::npos) << t.Dump();
}

// playrol.exe draws inside the screen it finds: the box's area only. With instruments
// missing it names them, and after the key plays the song with the rest.
TEST_P(PlayerTermOn, RolBoxLeavesTheScreenAroundItAndTheSongPlaysAfterTheKey) {
    ASSERT_TRUE(Write(songs.Path + "/standard.bnk", songgen::MakeBnk()));
    songgen::Bytes rol = songgen::MakeRol(songgen::MakeTune(2));
    // The bass voice's instrument renamed to one the bank lacks.
    std::string bass = songgen::Instruments()[static_cast<std::size_t>(songgen::BassInstrument())].Name;
    std::string bytes(rol.begin(), rol.end());
    std::size_t at = bytes.rfind(bass + std::string(1, '\0'));
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, bass.size(), std::string("GHOST77").substr(0, bass.size()));
    ASSERT_TRUE(Write(songs.Path + "/some.rol", songgen::Bytes(bytes.begin(), bytes.end())));
    std::string ghost = std::string("GHOST77").substr(0, bass.size());

    StartOptions o = Options(
        {"/bin/sh", "-c", "printf 'KEEP THIS LINE\\n'; exec \"$0\" \"$@\"", songs.Path + "/playrol.exe", "some.rol"});
    PtyTerminal t(o);
    ASSERT_TRUE(t.WaitForScreenText("lacks the instrument " + ghost, Millis{5000})) << t.Dump();
    EXPECT_EQ(t.TrimmedRow(0), "KEEP THIS LINE") << t.Dump();
    EXPECT_FALSE(t.AltScreen());
    EXPECT_NE(t.ScreenText().find("Press a key to go on."), std::string::npos) << t.Dump();
    t.BytesDuring(Millis{500});
    EXPECT_FALSE(t.Exit());
    t.Send(" ");
    // Playing now: it ends by itself with 0.
    auto end = t.WaitExit(Millis{15000});
    ASSERT_TRUE(end && end->IsExit(0)) << t.Dump();
    EXPECT_TRUE(t.CursorVisible());
}

songgen::Bytes LongMod(const char* title) { return testsongs::LongMod(3, title); }

// The keys act on the bottom line: PAUSED, the volume, where a seek went.
TEST_P(PlayerTermOn, KeysShowOnTheBottomLine) {
    ASSERT_TRUE(Write(songs.Path + "/long.mod", LongMod("Long")));
    PtyTerminal t(Options({songs.Path + "/trak.exe", "long.mod"}));
    ASSERT_TRUE(t.WaitForScreenText("\u266b100%", Millis{5000})) << t.Dump();
    // Sounding: an output closed right after it opened waits for the server.
    ASSERT_TRUE(t.WaitForScreenText("0:01 /", Millis{3000})) << t.Dump();
    EXPECT_NE(t.RowText(24).find("[ESC] to END"), std::string::npos) << t.Dump();
    EXPECT_NE(t.RowText(24).find("Space \u2190\u2192 PgUp PgDn Seek"), std::string::npos) << t.Dump();
    EXPECT_NE(t.RowText(24).find("Seek +- Vol Tab"), std::string::npos) << t.Dump();
    t.Send("---");
    EXPECT_TRUE(t.WaitUntil([&] { return t.RowText(24).find("\u266b70%") != std::string::npos; }, Millis{1000}))
        << t.Dump();
    t.Send(" ");
    EXPECT_TRUE(t.WaitUntil([&] { return t.RowText(24).find("PAUSED \u266b70%") != std::string::npos; }, Millis{1000}))
        << t.Dump();
    // Paused, the clock stands.
    std::string time = t.Text(8, 13, 15);
    t.BytesDuring(Millis{1200});
    EXPECT_EQ(t.Text(8, 13, 15), time) << t.Dump();
    t.Send(" ");
    // Page Down thrice and Left once, typed ahead: one seek of 85 s on.
    t.Send("\x1b[6~\x1b[6~\x1b[6~\x1b[D");
    EXPECT_TRUE(t.WaitUntil([&] { return t.RowText(24).find("\u21921:2") != std::string::npos; }, Millis{1500}))
        << t.Dump();
    EXPECT_NE(t.Text(8, 13, 15).find("1:2"), std::string::npos) << t.Dump();
    t.Send("\x1b");
    auto end = t.WaitExit();
    ASSERT_TRUE(end && end->IsExit(0)) << t.Dump();
}

// A thousand keys typed ahead are read in one wake: the Esc after them ends the player
// within the lone-Esc wait and a little more.
TEST_P(PlayerTermOn, EscAfterAThousandTypedAheadKeysEndsAtOnce) {
    ASSERT_TRUE(Write(songs.Path + "/long.mod", LongMod("Long")));
    PtyTerminal t(Options({songs.Path + "/trak.exe", "long.mod"}));
    ASSERT_TRUE(t.WaitForScreenText("0:01 /", Millis{5000})) << t.Dump();
    t.Send(std::string(1000, 'x'));
    auto start = std::chrono::steady_clock::now();
    t.Send("\x1b");
    auto end = t.WaitExit(Millis{2000});
    auto took = std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now() - start);
    ASSERT_TRUE(end && end->IsExit(0)) << t.Dump();
    // Key by key, a wake each, they would take seconds.
    EXPECT_LT(took.count(), 1000) << t.Dump();
    ExpectHandedBack(t);
}

// A module with nothing to play says so, as the AdLib players do.
TEST_F(PlayerTerm, ModuleWithNothingToPlayGetsTheBox) {
    songgen::Bytes mod = songgen::MakeMod(songgen::MakeTune(3), "Empty");
    mod[950] = 1;
    mod[952] = 0xFE;  // its one order is the skip mark
    ASSERT_TRUE(Write(songs.Path + "/empty.mod", mod));
    PtyTerminal t(Options({songs.Path + "/trak.exe", "empty.mod"}));
    ASSERT_TRUE(t.WaitForScreenText("The song holds no music.", Millis{5000})) << t.Dump();
    t.Send("x");
    auto end = t.WaitExit();
    ASSERT_TRUE(end && end->IsExit(1)) << t.Dump();
}

// After a render the player says where the WAV went and how long it is, then ends by
// itself within its two seconds, or at once on a key.
TEST_F(PlayerTerm, RenderEndsWithANoteOfTheWav) {
    ASSERT_TRUE(Write(songs.Path + "/tune.mod", songgen::MakeMod(songgen::MakeTune(3), "Tune")));
    TempDir out;
    for (bool key : {false, true}) {
        SCOPED_TRACE(key ? "a key" : "no key");
        StartOptions o = Options({songs.Path + "/trak.exe", "tune.mod"});
        o.unsetEnv.clear();
        o.env.emplace_back("QUIRNET_RENDER_DIR", out.Path);
        PtyTerminal t(o);
        ASSERT_TRUE(t.WaitForScreenText("The song was written to", Millis{5000})) << t.Dump();
        std::string screen = t.ScreenText();
        EXPECT_NE(screen.find("tune.wav"), std::string::npos) << t.Dump();
        // Rounded down, as every time the player shows.
        long seconds = static_cast<long>(std::floor(songgen::MakeTune(3).StepCount * 0.2));
        char length[32];
        std::snprintf(length, sizeof length, "(%ld:%02ld).", seconds / 60, seconds % 60);
        EXPECT_NE(screen.find(length), std::string::npos) << length << t.Dump();
        EXPECT_EQ(screen.find("Press a key"), std::string::npos) << t.Dump();
        auto start = std::chrono::steady_clock::now();
        if (key) t.Send("x");
        auto end = t.WaitExit(Millis{3000});
        auto took = std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now() - start).count();
        ASSERT_TRUE(end && end->IsExit(0)) << t.Dump();
        if (key)
            EXPECT_LT(took, 1000);  // not the note's two seconds
        else
            EXPECT_GT(took, 1000);
        EXPECT_TRUE(std::filesystem::exists(out.Path + "/tune.wav"));
    }
}

std::string FileBytes(const std::string& path) {
    std::string b;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[65536];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) b.append(buf, n);
        std::fclose(f);
    }
    return b;
}

// A render takes Esc and Ctrl-C alone: Page Down, minus and Space handed to it (as the
// shell hands over keys typed ahead, read at its first look at the keys) and typed while
// it runs leave the WAV byte for byte as without them, the song's whole length at full level.
TEST_F(PlayerTerm, RenderKeysLeaveTheWavWhole) {
    ASSERT_TRUE(Write(songs.Path + "/long.mod", testsongs::LongMod(5, "Long", 12)));
    ASSERT_TRUE(Write(songs.Path + "/tune.rol", songgen::MakeRol(songgen::MakeTune(5))));
    ASSERT_TRUE(Write(songs.Path + "/standard.bnk", songgen::MakeBnk()));
    ASSERT_TRUE(Write(songs.Path + "/tune.mus", songgen::MakeMus(songgen::MakeTune(6), "Tune")));
    ASSERT_TRUE(Write(songs.Path + "/tune.snd", songgen::MakeSnd()));
    const std::vector<std::vector<std::string>> runs = {
        {"trak.exe", "long.mod"}, {"playrol.exe", "tune.rol"}, {"play.exe", "tune.mus", "tune.snd"}};
    for (const auto& run : runs) {
        SCOPED_TRACE(run[0]);
        std::string wavs[2];
        for (int keyed = 0; keyed < 2; ++keyed) {
            TempDir out;
            std::vector<std::string> argv = run;
            argv[0] = songs.Path + "/" + run[0];
            StartOptions o = Options(argv);
            o.unsetEnv.clear();
            o.env.emplace_back("QUIRNET_RENDER_DIR", out.Path);
            // Page Down (0 and its scan code), minus, Space.
            if (keyed) o.env.emplace_back("QUIRNET_KEYS", "00512D20");
            PtyTerminal t(o);
            if (keyed) t.Send("\x1b[6~- \x1b[6~");
            ASSERT_TRUE(t.WaitForScreenText("The song was written to", Millis{20000})) << t.Dump();
            t.Send("x");
            auto end = t.WaitExit();
            ASSERT_TRUE(end && end->IsExit(0)) << t.Dump();
            const std::string stem = run[1].substr(0, run[1].find('.'));
            wavs[keyed] = FileBytes(out.Path + "/" + stem + ".wav");
        }
        ASSERT_GT(wavs[0].size(), 44u + 4u * 44100u) << "the render is too short to tell";
        EXPECT_EQ(wavs[1].size(), wavs[0].size()) << "the render's length changed";
        EXPECT_TRUE(wavs[1] == wavs[0]) << "the render's sound changed";
    }
}

}  // namespace
}  // namespace term

namespace term {
namespace {

// Every way out hands the terminal back; after a stop and continue Esc still ends the song.
struct WayOut {
    const char* name;
    int signal;        // sent to the player, or 0
    const char* keys;  // typed, or nullptr
    bool byExit;       // ended with `code` rather than by `signal`
    int code;
};

const WayOut WaysOut[] = {
    {"CtrlC", 0, "\x03", false, SIGINT},
    {"Sigterm", SIGTERM, nullptr, true, 128 + SIGTERM},
    {"Sighup", SIGHUP, nullptr, true, 128 + SIGHUP},
    {"StopThenEsc", SIGSTOP, "\x1b", true, 0},
};

void PrintTo(const WayOut& w, std::ostream* os) { *os << w.name; }

class PlayerWayOut : public PlayerTerm, public ::testing::WithParamInterface<WayOut> {};

TEST_P(PlayerWayOut, HandsTheTerminalBack) {
    const WayOut& w = GetParam();
    ASSERT_TRUE(Write(songs.Path + "/long.mod", testsongs::LongMod(4, "Long")));
    PtyTerminal t(Options({songs.Path + "/trak.exe", "long.mod"}));
    ASSERT_TRUE(t.WaitForScreenText("TRAKBLASTER", Millis{5000})) << t.Dump();
    if (w.signal == SIGSTOP) {
        t.Kill(SIGSTOP);
        t.Pump(Millis{200});
        t.Kill(SIGCONT);
        t.Pump(Millis{300});
        ASSERT_FALSE(t.Exit());
    } else if (w.signal) {
        t.Kill(w.signal);
    }
    if (w.keys) t.Send(w.keys);
    auto end = t.WaitExit();
    ASSERT_TRUE(end) << t.Dump();
    if (w.byExit)
        EXPECT_TRUE(end->IsExit(w.code)) << end->Describe();
    else
        EXPECT_TRUE(end->IsSignal(w.code)) << end->Describe();
    ExpectHandedBack(t);
}

INSTANTIATE_TEST_SUITE_P(Ways, PlayerWayOut, ::testing::ValuesIn(WaysOut),
                         [](const ::testing::TestParamInfo<WayOut>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace term

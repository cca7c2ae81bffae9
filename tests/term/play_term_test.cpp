// Playing from the shell in a real terminal: Enter renders each kind of song to a WAV file
// that sounds, Esc ends a playback and the shell comes back whole, and hostile host names
// travel to the player as plain arguments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "pty_harness.h"
#include "pulse_server.h"
#include "shell_session.h"
#include "song_drive.h"
#include "wav.h"

namespace term {
namespace {

std::vector<std::string> WavFiles(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator(folder, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (it->path().extension() == ".wav") names.push_back(it->path().filename().string());
    }
    return names;
}

// The status row from column 42 as a player run leaves it, in yellow on blue.
bool ShowsPlayingMessages(const PtyTerminal& t) {
    if (t.Text(4, 41, 13) != "[ESC] to END " || t.Text(4, 57, 22) != "Now Playing Request...") {
        return false;
    }
    for (int c : {41, 53, 57, 78}) {
        if (CgaAttr(t.CellAt(4, c)) != 0x1E) return false;
    }
    return true;
}

// The shell waiting for keys again after a run: the heading back, the clock where the
// messages were, and `number` highlighted in a whole frame.
bool ShowsShellAgain(const PtyTerminal& t, int number) {
    std::string clock = ClockText(t);
    return t.Text(4, 41, 12) == "INSTRUCTIONS" && clock.find("Now Playing") == std::string::npos &&
           clock.find(':') != std::string::npos && ShowsSelection(t, number);
}

// The clock runs: its text changes within a little more than a second.
bool ClockRuns(PtyTerminal& t) {
    std::string first = ClockText(t);
    return t.WaitUntil([&] { return ClockText(t) != first; }, Millis{2500});
}

struct SongCase {
    const char* name;
    const char* keys;  // from the first entry to the song
    int number;
    const char* wav;  // the file the player renders, named after the host file
};

// The demo drive lists CHIPPER.MOD, FANFARE.ROL, GROOVE.MOD, JOURNEY.ROL, LULLABY.MUS,
// MARCH.MUS, MONKEY~1.MOD, SUNRISE.ROL and WALTZ.MUS.
const SongCase RenderCases[] = {
    {"Rol", "F", 2, "fanfare.wav"},
    {"Mus", "L", 5, "lullaby.wav"},
    {"Mod", "G", 3, "groove.wav"},
    {"ModWithLongHostName", "MM", 7, "Monkey Island Theme.wav"},
};

void PrintTo(const SongCase& c, std::ostream* os) { *os << c.name; }

class PlayRender : public ::testing::TestWithParam<SongCase> {};

TEST_P(PlayRender, EnterLeavesASoundingWav) {
    const SongCase& c = GetParam();
    ASSERT_TRUE(std::filesystem::exists(ShellPath())) << ShellPath();
    ShellSandbox sandbox;
    ASSERT_TRUE(MakeDemoDrive(sandbox.DriveC()));
    TempDir render;
    StartOptions options = sandbox.Options();
    options.env.emplace_back("QUIRNET_RENDER_DIR", render.Path);
    PtyTerminal t(options);
    ASSERT_TRUE(WaitForStatusHeadings(t) && WaitForSelection(t, 1)) << t.Dump();
    t.Send(c.keys);
    ASSERT_TRUE(WaitForSelection(t, c.number)) << t.Dump();
    std::vector<std::string> before = StillRows(t);

    t.Send("\r");
    std::string wav = render.Path + "/" + c.wav;
    ASSERT_TRUE(t.WaitUntil([&] { return std::filesystem::exists(wav); }, Millis{5000}))
        << "no " << c.wav << "; the render folder holds " << ::testing::PrintToString(WavFiles(render.Path)) << "\n"
        << t.Dump();
    ASSERT_TRUE(WaitForNoChildren(t, t.Pid(), Millis{5000})) << "the player runs on";
    EXPECT_EQ(WavFiles(render.Path), std::vector<std::string>{c.wav});

    testwav::WavLoudness sound = testwav::MeasureWav(wav);
    EXPECT_TRUE(sound.Valid && sound.Bits == 16) << wav;
    EXPECT_GT(sound.Seconds, 2.0);
    EXPECT_GT(sound.Rms, 0.01) << "silent: RMS " << sound.Rms;

    ASSERT_TRUE(t.WaitUntil([&] { return ShowsShellAgain(t, c.number); })) << t.Dump();
    EXPECT_EQ(StillRows(t), before) << t.Dump();
    EXPECT_TRUE(ClockRuns(t)) << t.Dump();
    t.Send("\x1b");
    auto end = t.WaitExit();
    EXPECT_TRUE(end && end->IsExit(0)) << t.Dump();
}

INSTANTIATE_TEST_SUITE_P(Kinds, PlayRender, ::testing::ValuesIn(RenderCases),
                         [](const ::testing::TestParamInfo<SongCase>& p) { return std::string(p.param.name); });

// Songs play for real, to a private PulseAudio and a private PipeWire, each with a null sink,
// that the tests start.
class PlayEsc : public ::testing::TestWithParam<std::tuple<testpulse::ServerKind, SongCase>> {
protected:
    testpulse::PulseServer* Server() const { return testpulse::SharedServer(std::get<0>(GetParam())); }
};

const SongCase EscCases[] = {
    {"Rol", "F", 2, ""},
    {"Mus", "L", 5, ""},
    {"Mod", "C", 1, ""},
};

// With both ADLIB players present every song, a module too, shows the two messages first.
TEST_P(PlayEsc, EndsThePlaybackAndTheShellComesBackWhole) {
    const SongCase& c = std::get<1>(GetParam());
    ASSERT_TRUE(std::filesystem::exists(ShellPath())) << ShellPath();
    ShellSandbox sandbox;
    ASSERT_TRUE(MakeDemoDrive(sandbox.DriveC()));
    ASSERT_NE(Server(), nullptr) << "the private " << testpulse::ServerName(std::get<0>(GetParam()))
                                 << " did not start";
    testpulse::Recorder record;
    ASSERT_TRUE(record.Start(*Server()));
    StartOptions options = sandbox.Options();
    for (const auto& e : Server()->ClientEnv()) options.env.push_back(e);
    options.unsetEnv.emplace_back("QUIRNET_RENDER_DIR");
    PtyTerminal t(options);
    ASSERT_TRUE(WaitForStatusHeadings(t) && WaitForSelection(t, 1)) << t.Dump();
    t.Send(c.keys);
    ASSERT_TRUE(WaitForSelection(t, c.number)) << t.Dump();
    std::vector<std::string> before = StillRows(t);

    t.Send("\r");
    ASSERT_TRUE(record.WaitForSound(0.02, 5000)) << "nothing heard\n" << t.Dump();
    bool module = std::string(c.name) == "Mod";
    // An ADLIB song keeps the shell's screen with its messages; a module shows its own.
    auto playing = [&] {
        return module ? t.ScreenText().find("TRAKBLASTER") != std::string::npos : ShowsPlayingMessages(t);
    };
    EXPECT_TRUE(t.WaitUntil(playing)) << t.Dump();
    // The shell blocks while the player runs: the clock does not come back.
    t.BytesDuring(Millis{1100});
    EXPECT_TRUE(playing()) << t.Dump();
    ASSERT_FALSE(ChildProcesses(t.Pid()).empty()) << "the playback ended by itself";

    auto esc = Clock::now();
    t.Send("\x1b");
    ASSERT_TRUE(WaitForNoChildren(t, t.Pid(), Millis{4000})) << "Esc did not end the playback";
    auto took = std::chrono::duration_cast<Millis>(Clock::now() - esc);
    EXPECT_LT(took.count(), 1000) << "the playback ended by another way than Esc";
    ASSERT_TRUE(t.WaitUntil([&] { return ShowsShellAgain(t, c.number); })) << t.Dump();
    EXPECT_EQ(StillRows(t), before) << t.Dump();
    EXPECT_TRUE(ClockRuns(t)) << t.Dump();
    EXPECT_TRUE(t.AltScreen());
    EXPECT_FALSE(t.CursorVisible());

    // The shell has the keys again.
    t.Send("\x1b[B");
    EXPECT_TRUE(WaitForSelection(t, c.number + 1)) << t.Dump();
    t.Send("\x1b");
    auto end = t.WaitExit();
    EXPECT_TRUE(end && end->IsExit(0)) << t.Dump();
    EXPECT_FALSE(t.AltScreen());
    EXPECT_TRUE(t.CursorVisible());
}

INSTANTIATE_TEST_SUITE_P(Kinds, PlayEsc, testpulse::OnBothServers(EscCases), testpulse::CaseOnServerName<SongCase>);

// Keys typed with the Enter that starts a song reach the player that plays it (the shell
// hands over what it read ahead): Esc ends the song and brings the menu back at once, Space
// starts it paused.
struct TypedAheadCase {
    const char* name;
    const char* keys;  // from the first entry to the song
    int number;
    const char* typed;
};

void PrintTo(const TypedAheadCase& c, std::ostream* os) { *os << c.name; }

// On the private PulseAudio and on the private PipeWire.
class TypedAhead : public ::testing::TestWithParam<std::tuple<testpulse::ServerKind, TypedAheadCase>> {};

const TypedAheadCase TypedAheadCases[] = {
    {"ModEsc", "C", 1, "\r\x1b"},
    {"RolEsc", "F", 2, "\r\x1b"},
    {"ModSpace", "C", 1, "\r "},
    {"RolSpace", "F", 2, "\r "},
};

TEST_P(TypedAhead, WithTheEnterReachThePlayer) {
    const auto& [kind, c] = GetParam();
    ShellSandbox sandbox;
    ASSERT_TRUE(MakeDemoDrive(sandbox.DriveC()));
    testpulse::PulseServer* server = testpulse::SharedServer(kind);
    ASSERT_NE(server, nullptr) << "the private " << testpulse::ServerName(kind) << " did not start";
    testpulse::Recorder record;
    ASSERT_TRUE(record.Start(*server));
    StartOptions options = sandbox.Options();
    for (const auto& e : server->ClientEnv()) options.env.push_back(e);
    options.unsetEnv.emplace_back("QUIRNET_RENDER_DIR");
    PtyTerminal t(options);
    ASSERT_TRUE(WaitForStatusHeadings(t) && WaitForSelection(t, 1)) << t.Dump();
    t.Send(c.keys);
    ASSERT_TRUE(WaitForSelection(t, c.number)) << t.Dump();
    std::vector<std::string> before = StillRows(t);
    const bool module = std::string(c.name).starts_with("Mod");

    auto typed = Clock::now();
    const std::size_t drawn = t.Transcript().size();
    t.Send(c.typed);
    if (std::string(c.typed) == "\r\x1b") {
        // The run began (the shell says so before it starts the player); the song ends by
        // itself only after seconds: back within one is the Esc's doing.
        ASSERT_TRUE(t.WaitUntil([&] { return t.Transcript().find("Now Playing Request", drawn) != std::string::npos; },
                                Millis{3000}))
            << t.Dump();
        ASSERT_TRUE(
            t.WaitUntil([&] { return ChildProcesses(t.Pid()).empty() && ShowsShellAgain(t, c.number); }, Millis{3000}))
            << "the Esc was lost: the song plays on\n"
            << t.Dump();
        auto took = std::chrono::duration_cast<Millis>(Clock::now() - typed).count();
        std::printf("%s: Enter and Esc to the menu again: %lld ms\n", c.name, static_cast<long long>(took));
        EXPECT_LT(took, 1000);
        EXPECT_EQ(StillRows(t), before) << t.Dump();
    } else {
        // Started and paused: the player runs (trak.exe says PAUSED) and nothing is heard.
        ASSERT_GT(FindChildProcess(t.Pid(), QUIRNET_BUILD_DIR "/quirnet-player", Millis{5000}), 0) << t.Dump();
        if (module) {
            EXPECT_TRUE(t.WaitUntil([&] { return t.RowText(24).find("PAUSED") != std::string::npos; }, Millis{3000}))
                << t.Dump();
        }
        // The first chunks go out before the first look at the keys: a moment may sound.
        t.BytesDuring(Millis{300});
        record.Pump(0);
        std::size_t from = record.Frames();
        t.BytesDuring(Millis{1000});
        record.Pump(0);
        double peak = record.PeakBlockRms(from, record.Frames());
        std::printf("%s: Enter and Space: a second heard at peak %.5f\n", c.name, peak);
        EXPECT_LT(peak, 0.001) << "the song plays: the Space was lost";
        ASSERT_FALSE(ChildProcesses(t.Pid()).empty()) << "the player ended\n" << t.Dump();
        t.Send("\x1b");
        ASSERT_TRUE(WaitForNoChildren(t, t.Pid(), Millis{4000})) << t.Dump();
        ASSERT_TRUE(t.WaitUntil([&] { return ShowsShellAgain(t, c.number); })) << t.Dump();
    }
    t.Send("\x1b");
    auto end = t.WaitExit();
    EXPECT_TRUE(end && end->IsExit(0)) << t.Dump();
}

INSTANTIATE_TEST_SUITE_P(Keys, TypedAhead, testpulse::OnBothServers(TypedAheadCases),
                         testpulse::CaseOnServerName<TypedAheadCase>);

// Every cell of the screen: its character and its colours, row by row.
std::vector<std::string> CellsOf(const PtyTerminal& t) {
    std::vector<std::string> rows;
    for (int r = 0; r < t.Rows(); ++r) {
        std::string row;
        for (int c = 0; c < t.Cols(); ++c) {
            const Cell cell = t.CellAt(r, c);
            char attr[8];
            std::snprintf(attr, sizeof attr, "%02x%c", CgaAttr(cell) & 0xFF, cell.reverse ? 'r' : ' ');
            row += cell.text + attr;
        }
        rows.push_back(row);
    }
    return rows;
}

// Tab in the AdLib players, over the shell's screen: Tab and Tab again leave that screen as it
// was, cell for cell, and the song plays on throughout.
class AdlibTab : public ::testing::TestWithParam<std::tuple<testpulse::ServerKind, SongCase>> {};

TEST_P(AdlibTab, TabTwiceLeavesTheShellsScreenCellForCell) {
    const auto& [kind, c] = GetParam();
    ShellSandbox sandbox;
    ASSERT_TRUE(MakeDemoDrive(sandbox.DriveC()));
    testpulse::PulseServer* server = testpulse::SharedServer(kind);
    ASSERT_NE(server, nullptr) << "the private " << testpulse::ServerName(kind) << " did not start";
    testpulse::Recorder record;
    ASSERT_TRUE(record.Start(*server));
    StartOptions options = sandbox.Options();
    for (const auto& e : server->ClientEnv()) options.env.push_back(e);
    options.unsetEnv.emplace_back("QUIRNET_RENDER_DIR");
    PtyTerminal t(options);
    ASSERT_TRUE(WaitForStatusHeadings(t) && WaitForSelection(t, 1)) << t.Dump();
    t.Send(c.keys);
    ASSERT_TRUE(WaitForSelection(t, c.number)) << t.Dump();
    t.Send("\r");
    ASSERT_TRUE(record.WaitForSound(0.02, 5000)) << "nothing heard\n" << t.Dump();
    ASSERT_TRUE(t.WaitUntil([&] { return ShowsPlayingMessages(t); })) << t.Dump();
    t.BytesDuring(Millis{300});
    const std::vector<std::string> playing = CellsOf(t);

    t.Send("\t");
    // Tab shows the player's voices page in place of the shell's screen.
    EXPECT_TRUE(t.WaitForScreenText("Instrument", Millis{2000})) << t.Dump();
    EXPECT_NE(CellsOf(t), playing) << t.Dump();

    t.Send("\t");
    t.BytesDuring(Millis{400});
    EXPECT_EQ(CellsOf(t), playing) << "the shell's screen is not as it was\n" << t.Dump();
    std::size_t from = record.Frames();
    record.Pump(300);
    EXPECT_GT(record.PeakBlockRms(from, record.Frames()), 0.02) << "the song stopped";
    ASSERT_FALSE(ChildProcesses(t.Pid()).empty()) << "the player ended";
    t.Send("\x1b");
    ASSERT_TRUE(WaitForNoChildren(t, t.Pid(), Millis{4000})) << t.Dump();
    ASSERT_TRUE(t.WaitUntil([&] { return ShowsShellAgain(t, c.number); })) << t.Dump();
    t.Send("\x1b");
    auto end = t.WaitExit();
    EXPECT_TRUE(end && end->IsExit(0)) << t.Dump();
}

const SongCase AdlibTabCases[] = {
    {"Rol", "F", 2, ""},
    {"Mus", "L", 5, ""},
};

INSTANTIATE_TEST_SUITE_P(Kinds, AdlibTab, testpulse::OnBothServers(AdlibTabCases),
                         testpulse::CaseOnServerName<SongCase>);

TEST(PlayHostileNames, ReachThePlayerAsPlainNames) {
    ASSERT_TRUE(std::filesystem::exists(ShellPath())) << ShellPath();
    const std::vector<std::string> hostile = {"$(touch pwned).mod", "a;b&c.mod"};
    ShellSandbox sandbox;
    std::string trakblas = sandbox.DriveC() + "/trakblas";
    std::filesystem::create_directories(trakblas);
    ASSERT_TRUE(LinkPlayer(trakblas + "/trak.exe"));
    ASSERT_TRUE(MakeSong("mod", trakblas + "/" + hostile[0]));
    ASSERT_TRUE(CopyFile(trakblas + "/" + hostile[0], trakblas + "/" + hostile[1]));
    TempDir render;
    StartOptions options = sandbox.Options();
    options.env.emplace_back("QUIRNET_RENDER_DIR", render.Path);
    std::string here = std::filesystem::current_path().string();
    bool pwnedHereBefore = std::filesystem::exists(here + "/pwned");

    PtyTerminal t(options);
    ASSERT_TRUE(WaitForStatusHeadings(t) && WaitForSelection(t, 1)) << t.Dump();
    ASSERT_EQ(RowNumber(t, 1), 2) << t.Dump();
    ASSERT_EQ(RowNumber(t, 2), -1) << t.Dump();
    for (int number : {1, 2}) {
        SCOPED_TRACE(ListRowText(t, number - 1));
        t.Send(number == 1 ? "\x1b[H" : "\x1b[F");
        ASSERT_TRUE(WaitForSelection(t, number)) << t.Dump();
        std::size_t had = WavFiles(render.Path).size();
        t.Send("\r");
        EXPECT_TRUE(t.WaitUntil([&] { return WavFiles(render.Path).size() > had; }, Millis{5000})) << t.Dump();
        ASSERT_TRUE(WaitForNoChildren(t, t.Pid(), Millis{5000})) << "the player runs on";
        ASSERT_TRUE(t.WaitUntil([&] { return ShowsShellAgain(t, number); })) << t.Dump();
    }
    // The player got the host names as they are and named its output after them.
    std::vector<std::string> wavs = WavFiles(render.Path);
    std::sort(wavs.begin(), wavs.end());
    EXPECT_EQ(wavs, (std::vector<std::string>{"$(touch pwned).wav", "a;b&c.wav"}));
    for (const std::string& name : wavs) {
        EXPECT_GT(testwav::MeasureWav(render.Path + "/" + name).Rms, 0.01) << name;
    }
    t.Send("\x1b");
    auto end = t.WaitExit();
    EXPECT_TRUE(end && end->IsExit(0)) << t.Dump();

    std::string root = std::filesystem::path(sandbox.DriveC()).parent_path().string();
    EXPECT_EQ(FindNamed(root, "pwned"), std::vector<std::string>{});
    EXPECT_EQ(FindNamed(render.Path, "pwned"), std::vector<std::string>{});
    if (!pwnedHereBefore) {
        EXPECT_FALSE(std::filesystem::exists(here + "/pwned")) << here;
    }
}

}  // namespace
}  // namespace term

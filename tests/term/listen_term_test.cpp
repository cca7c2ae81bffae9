// What a listener hears from the built player, recorded from the null sink of a private
// PulseAudio and of a private PipeWire: pause and resume, seeks, volume steps, Esc with the
// server stopped, a server killed mid-song, and no server and no device at all, read back
// through the terminal emulator.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include <signal.h>
#include <sys/wait.h>

#include "envelopes.h"
#include "pty_harness.h"
#include "pulse_server.h"
#include "songs.h"
#include "test_songs.h"

namespace term {
namespace {

using namespace envelopes;

constexpr int Rate = testpulse::Rate;
constexpr double SeekShort = 5;  // Left and Right, in seconds

std::string PlayerProgram() { return std::string(QUIRNET_BUILD_DIR) + "/quirnet-player"; }

bool Write(const std::string& path, const songgen::Bytes& b) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return static_cast<bool>(out);
}

// A module of ours that holds one looped tone and sets its loudness on every row (a tenth of a
// second) from a fixed random sequence that never repeats: the envelope of a second of it
// tells where in the song it comes from. The tone is struck only once, at the start: a seek
// has to bring back a note that began long before. Steady: the same loudness throughout.
songgen::Bytes LevelsMod(int patterns, bool steady) {
    songgen::Bytes b;
    auto put = [&b](unsigned v) { b.push_back(static_cast<std::uint8_t>(v)); };
    auto field = [&](const std::string& s, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) put(i < s.size() ? static_cast<unsigned char>(s[i]) : 0);
    };
    const unsigned words = 128;  // eight cycles of 32 bytes
    field(steady ? "Steady" : "Levels", 20);
    for (int s = 0; s < 31; ++s) {
        field(s == 0 ? "quirnet tone" : "", 22);
        put(s == 0 ? words >> 8 : 0), put(s == 0 ? words & 0xFF : 0);
        put(0), put(s == 0 ? 64 : 0);
        put(0), put(0);
        put(s == 0 ? words >> 8 : 0), put(s == 0 ? words & 0xFF : 1);
    }
    put(static_cast<unsigned>(patterns)), put(0x7F);
    for (int i = 0; i < 128; ++i) put(i < patterns ? static_cast<unsigned>(i) : 0);
    field("M.K.", 4);
    std::uint32_t seed = 12345;
    for (int p = 0; p < patterns; ++p)
        for (int row = 0; row < 64; ++row) {
            seed = seed * 1103515245u + 12345u;
            unsigned level = steady ? 48 : 6 + (seed >> 16) % 59;
            bool first = p == 0 && row == 0;
            const unsigned period = 428;
            // Channel 1: the tone struck once, then its loudness; channel 4: the speed.
            put(first ? (period >> 8) : 0), put(first ? (period & 0xFF) : 0);
            put(first ? 0x1C : 0x0C), put(level);
            for (int i = 0; i < 8; ++i) put(0);
            put(0), put(0), put(first ? 0x0F : 0), put(first ? 5 : 0);  // a tenth of a second a row
        }
    for (unsigned i = 0; i < 2 * words; ++i)
        put(static_cast<std::uint8_t>(static_cast<std::int8_t>(std::lround(100 * std::sin(2 * M_PI * i / 32)))));
    return b;
}

double CorrAt(const Envelope& heard, const Envelope& song, double seconds) {
    return seconds < 0 ? -1 : Correlation(heard, song, static_cast<std::size_t>(std::lround(seconds * 100)));
}

// "m:ss" at the start of trak.exe's time field, in seconds; -1 when unreadable.
int ShownSeconds(const PtyTerminal& t) {
    int m = 0, s = 0;
    return std::sscanf(t.Text(8, 13, 15).c_str(), " %d:%d", &m, &s) == 2 ? 60 * m + s : -1;
}

// The tests' songs folder with the players in it, and the sound server of the test's kind.
class ListenBase : public ::testing::Test {
protected:
    virtual testpulse::ServerKind Kind() const = 0;
    testpulse::PulseServer* Server() const { return testpulse::SharedServer(Kind()); }
    TempDir songs;
    testpulse::Recorder record;

    void MakeLinks() {
        for (const char* as : {"trak.exe", "playrol.exe", "play.exe"})
            std::filesystem::create_symlink(PlayerProgram(), songs.Path + "/" + as);
    }
    void SetUp() override {
        MakeLinks();
        ASSERT_NE(Server(), nullptr) << "the private " << testpulse::ServerName(Kind()) << " did not start";
    }
    StartOptions Options(std::vector<std::string> argv, const testpulse::PulseServer& server) {
        StartOptions o(std::move(argv));
        o.cwd = songs.Path;
        o.env = server.ClientEnv();
        o.unsetEnv.emplace_back("QUIRNET_RENDER_DIR");
        return o;
    }
    StartOptions Options(std::vector<std::string> argv) { return Options(std::move(argv), *Server()); }
    // The terminal and the recording both read for ms.
    void Both(PtyTerminal& t, int ms) {
        auto end = Clock::now() + Millis{ms};
        while (Clock::now() < end) {
            t.Pump(Millis{0});
            record.Pump(10);
        }
    }
    // The song rendered through QUIRNET_RENDER_DIR, as an envelope.
    Envelope Rendered(const std::string& song) { return Rendered({songs.Path + "/trak.exe", song}); }
    Envelope Rendered(const std::vector<std::string>& argv) {
        const std::string song = argv[1];
        TempDir out;
        StartOptions o = Options(argv);
        o.unsetEnv.clear();
        o.env.emplace_back("QUIRNET_RENDER_DIR", out.Path);
        PtyTerminal t(o);
        EXPECT_TRUE(t.WaitForScreenText("The song was written to", Millis{10000})) << t.Dump();
        t.Send("x");
        EXPECT_TRUE(t.WaitExit());
        std::string pcm = WavFrames(out.Path + "/" + std::filesystem::path(song).stem().string() + ".wav");
        return EnvelopeOf(pcm, 0, pcm.size() / 4 / Block);
    }
    // The envelope of `seconds` of the recording from frame `from`.
    Envelope Heard(std::size_t from, double seconds) const {
        return EnvelopeOf(record.Data, from, static_cast<std::size_t>(seconds * 100));
    }
    std::size_t SecondsAgo(double s) const {
        return record.Frames() - std::min(record.Frames(), static_cast<std::size_t>(s * Rate));
    }
};

class Listen : public ListenBase, public ::testing::WithParamInterface<testpulse::ServerKind> {
protected:
    testpulse::ServerKind Kind() const override { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Servers, Listen, ::testing::ValuesIn(testpulse::BothServers), testpulse::ServerParamName);

double FramesToSeconds(std::size_t from, std::size_t to) {
    return (static_cast<double>(to) - static_cast<double>(from)) / Rate;
}

// Paused, the sink hears nothing and the clock stands; resumed, the song goes on from where
// it stopped (a flush would lose what the server held, half a second).
TEST_P(Listen, PauseSilencesAndResumeGoesOnWhereItStopped) {
    ASSERT_TRUE(Write(songs.Path + "/levels.mod", LevelsMod(4, false)));
    Envelope song = Rendered("levels.mod");
    ASSERT_GT(song.size(), 2000u) << "the render is too short";
    ASSERT_TRUE(record.Start(*Server()));
    PtyTerminal t(Options({songs.Path + "/trak.exe", "levels.mod"}));
    ASSERT_TRUE(record.WaitForSound(0.005, 5000)) << "nothing heard\n" << t.Dump();
    Both(t, 1500);
    std::size_t before = SecondsAgo(1.0);
    Match was = Locate(Heard(before, 1.0), song);
    ASSERT_GT(was.Corr, 0.9) << "the song heard is not the render";

    t.Send(" ");
    std::size_t paused = record.Frames();
    Both(t, 300);
    std::string clock = t.Text(8, 13, 15);
    EXPECT_NE(t.RowText(24).find("PAUSED"), std::string::npos) << t.Dump();
    Both(t, 1200);
    // A pause that only stopped writing would sound on for the server's buffer, 750 ms.
    double left = record.PeakBlockRms(paused + Rate / 4, record.Frames());
    EXPECT_LT(left, 0.001) << "sound 250 ms after Space";
    EXPECT_EQ(t.Text(8, 13, 15), clock) << "the clock ran while paused\n" << t.Dump();
    double stoppedAt = was.Seconds + FramesToSeconds(before, paused);

    t.Send(" ");
    std::size_t resumed = record.Frames();
    ASSERT_TRUE(record.WaitForSound(0.005, 1000)) << "no sound after resuming\n" << t.Dump();
    std::size_t sounding = record.Frames();
    Both(t, 1300);
    Match now = Locate(Heard(sounding, 1.0), song);
    double goesOnFrom = now.Seconds - FramesToSeconds(resumed, sounding);
    std::printf("paused at %.2f s of the song, resumed from %.2f s (match %.3f), silence peak %.5f\n", stoppedAt,
                goesOnFrom, now.Corr, left);
    EXPECT_GT(now.Corr, 0.9);
    EXPECT_NEAR(goesOnFrom, stoppedAt, 0.15) << "the song did not go on where it stopped";
    t.Send("\x1b");
    auto end = t.WaitExit();
    ASSERT_TRUE(end && end->IsExit(0)) << t.Dump();
}

// A seek moves trak.exe's time, and what is heard after it is the render from the new place,
// not from the old one.
TEST_P(Listen, SeekIsHeardFromTheNewPlace) {
    ASSERT_TRUE(Write(songs.Path + "/levels.mod", LevelsMod(8, false)));
    Envelope song = Rendered("levels.mod");
    ASSERT_GT(song.size(), 5000u) << "the render is too short";
    ASSERT_TRUE(record.Start(*Server()));
    PtyTerminal t(Options({songs.Path + "/trak.exe", "levels.mod"}));
    ASSERT_TRUE(record.WaitForSound(0.005, 5000)) << "nothing heard\n" << t.Dump();
    Both(t, 1500);
    std::size_t before = SecondsAgo(1.0);
    Match was = Locate(Heard(before, 1.0), song);
    ASSERT_GT(was.Corr, 0.9) << "the song heard is not the render";

    struct Step {
        const char* key;
        int seconds;
    };
    for (Step step : {Step{"\x1b[6~", 30}, Step{"\x1b[D", -5}}) {
        SCOPED_TRACE(step.seconds);
        t.Send(step.key);
        std::size_t key = record.Frames();
        Both(t, 1500);
        std::size_t from = key + Rate * 3 / 10;
        Envelope after = Heard(from, 1.0);
        double old = was.Seconds + FramesToSeconds(before, from);
        Match now = Locate(after, song);
        double atOld = CorrAt(after, song, old);
        std::printf("seek %+d s: heard from %.2f s (match %.3f), %.2f s without the seek (match %.3f)\n", step.seconds,
                    now.Seconds, now.Corr, old, atOld);
        EXPECT_GT(now.Corr, 0.9);
        EXPECT_LT(atOld, now.Corr - 0.3) << "the old place sounds as much like it";
        EXPECT_NEAR(now.Seconds, old + step.seconds, 0.3);
        // The time shown is the time heard (shown to the second).
        double heardNow = now.Seconds + FramesToSeconds(from, record.Frames());
        int shown = ShownSeconds(t);
        EXPECT_GT(shown, heardNow - 1.4) << t.Dump();
        EXPECT_LT(shown, heardNow + 0.4) << t.Dump();
        was = now;
        before = from;
    }
    t.Send("\x1b");
    auto end = t.WaitExit();
    ASSERT_TRUE(end && end->IsExit(0)) << t.Dump();
}

// Each step of - and + is a tenth of the song's own level, heard at once; 0% is silence.
TEST_P(Listen, VolumeStepsChangeTheLevelHeard) {
    ASSERT_TRUE(Write(songs.Path + "/steady.mod", LevelsMod(4, true)));
    ASSERT_TRUE(record.Start(*Server()));
    PtyTerminal t(Options({songs.Path + "/trak.exe", "steady.mod"}));
    ASSERT_TRUE(record.WaitForSound(0.005, 5000)) << "nothing heard\n" << t.Dump();
    Both(t, 800);
    double full = record.Rms(SecondsAgo(0.5), record.Frames());
    ASSERT_GT(full, 0.02);
    struct Step {
        const char* keys;
        int percent;
    };
    for (Step step : {Step{"----", 60}, Step{"++", 80}, Step{"-----------", 0}, Step{"+++++++++++", 100}}) {
        SCOPED_TRACE(step.keys);
        t.Send(step.keys);
        std::size_t key = record.Frames();
        Both(t, 700);
        double level = record.Rms(key + Rate / 5, record.Frames());
        std::printf("%-12s %3d%%: RMS %.4f of %.4f (%.3f)\n", step.keys, step.percent, level, full, level / full);
        EXPECT_NEAR(level / full, step.percent / 100.0, 0.03);
        EXPECT_NE(t.RowText(24).find("\u266b" + std::to_string(step.percent) + "%"), std::string::npos) << t.Dump();
    }
    t.Send("\x1b");
    auto end = t.WaitExit();
    ASSERT_TRUE(end && end->IsExit(0)) << t.Dump();
}

// Volume steps while paused are silent until the resume (a rewrite of what the server
// holds must not start it), and the song comes back at the new level.
TEST_P(Listen, VolumeStepsWhilePausedWaitForTheResume) {
    ASSERT_TRUE(Write(songs.Path + "/steady.mod", LevelsMod(4, true)));
    ASSERT_TRUE(record.Start(*Server()));
    PtyTerminal t(Options({songs.Path + "/trak.exe", "steady.mod"}));
    ASSERT_TRUE(record.WaitForSound(0.005, 5000)) << "nothing heard\n" << t.Dump();
    Both(t, 800);
    double full = record.Rms(SecondsAgo(0.5), record.Frames());
    ASSERT_GT(full, 0.02);
    t.Send(" ");
    Both(t, 400);
    t.Send("--");
    std::size_t stepped = record.Frames();
    Both(t, 1000);
    double peak = record.PeakBlockRms(stepped, record.Frames());
    EXPECT_LT(peak, 0.001) << "heard while paused";
    EXPECT_NE(t.RowText(24).find("PAUSED \u266b80%"), std::string::npos) << t.Dump();
    t.Send(" ");
    ASSERT_TRUE(record.WaitForSound(0.005, 1000)) << "no sound after resuming\n" << t.Dump();
    std::size_t sounding = record.Frames();
    Both(t, 700);
    double level = record.Rms(sounding + Rate / 10, record.Frames());
    std::printf("paused with two steps down: peak %.5f; resumed at %.3f of the level\n", peak, level / full);
    EXPECT_NEAR(level / full, 0.8, 0.03);
    t.Send("\x1b");
    auto end = t.WaitExit();
    ASSERT_TRUE(end && end->IsExit(0)) << t.Dump();
}

struct KindCase {
    const char* name;
    const char* player;
    std::vector<std::string> songArgs;
};

void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

// The songs of the three kinds, each long enough to be playing for a few seconds.
bool MakeSongs(const std::string& folder) {
    return Write(folder + "/long.mod", testsongs::LongMod(4, "Long")) &&
           Write(folder + "/standard.bnk", songgen::MakeBnk()) &&
           Write(folder + "/tune.rol", songgen::MakeRol(songgen::MakeTune(5))) &&
           Write(folder + "/tune.mus", songgen::MakeMus(songgen::MakeTune(6), "Tune")) &&
           Write(folder + "/tune.snd", songgen::MakeSnd());
}

const KindCase Kinds[] = {
    {"Mod", "trak.exe", {"long.mod"}},
    {"Rol", "playrol.exe", {"tune.rol"}},
    {"Mus", "play.exe", {"tune.mus", "tune.snd"}},
};

std::vector<std::string> ArgvOf(const std::string& folder, const KindCase& c) {
    std::vector<std::string> argv{folder + "/" + c.player};
    for (const std::string& a : c.songArgs) argv.push_back(a);
    return argv;
}

using ServerAndKind = std::tuple<testpulse::ServerKind, KindCase>;

class ListenKind : public ListenBase, public ::testing::WithParamInterface<ServerAndKind> {
protected:
    testpulse::ServerKind Kind() const override { return std::get<0>(GetParam()); }
    const KindCase& Case() const { return std::get<1>(GetParam()); }
    std::vector<std::string> Argv() const { return ArgvOf(songs.Path, Case()); }
};

using testpulse::OnBothServers;

const auto ServerAndKindName = testpulse::CaseOnServerName<KindCase>;

// The server stopped: Esc still ends the player within the lone-Esc wait and a little more.
class ListenStopped : public ListenKind {};

TEST_P(ListenStopped, EscEndsAtOnce) {
    ASSERT_TRUE(MakeSongs(songs.Path));
    ASSERT_TRUE(record.Start(*Server()));
    PtyTerminal t(Options(Argv()));
    ASSERT_TRUE(record.WaitForSound(0.005, 5000)) << "nothing heard\n" << t.Dump();
    Both(t, 300);
    struct Continue {
        pid_t pid;
        ~Continue() { kill(pid, SIGCONT); }
    } resume{Server()->Pid};
    ASSERT_EQ(kill(Server()->Pid, SIGSTOP), 0);
    t.Pump(Millis{100});
    auto esc = Clock::now();
    t.Send("\x1b");
    auto end = t.WaitExit(Millis{3000});
    double took = std::chrono::duration<double, std::milli>(Clock::now() - esc).count();
    std::printf("%s: Esc to the end with the server stopped: %.1f ms\n", Case().player, took);
    ASSERT_TRUE(end) << "the player still runs\n" << t.Dump();
    EXPECT_TRUE(end->IsExit(0)) << end->Describe();
    // A call that waited for the stopped server would take its timeout, a second or more.
    EXPECT_LT(took, 700);
    EXPECT_TRUE(t.CursorVisible());
    EXPECT_FALSE(t.AltScreen());
}

// The AdLib players keep the shell's screen and answer Space on row 5 alone; Space still
// silences them at once and resumes where the song stopped.
class ListenAdlibPause : public ListenKind {};

TEST_P(ListenAdlibPause, SpacePausesAndResumes) {
    ASSERT_TRUE(MakeSongs(songs.Path));
    Envelope song = Rendered(Argv());
    ASSERT_GT(song.size(), 300u) << "the render is too short";
    ASSERT_TRUE(record.Start(*Server()));
    PtyTerminal t(Options(Argv()));
    ASSERT_TRUE(record.WaitForSound(0.005, 5000)) << "nothing heard\n" << t.Dump();
    std::size_t began = record.Frames();
    Both(t, 1200);
    const std::string before = t.ScreenText();
    t.Send(" ");
    std::size_t paused = record.Frames();
    Both(t, 800);
    // A pause that only stopped writing would sound on for the server's buffer, 750 ms.
    double left = record.PeakBlockRms(paused + Rate / 4, record.Frames());
    EXPECT_LT(left, 0.001) << "sound 250 ms after Space";
    EXPECT_EQ(t.Text(4, 57, 22), "Paused                ") << t.Dump();
    for (int r = 0; r < t.Rows(); ++r)
        if (r != 4) {
            EXPECT_EQ(t.TrimmedRow(r), "") << "drawn over the shell's screen\n" << t.Dump();
        }
    EXPECT_EQ(before, std::string(25, '\n')) << "drawn before a key\n" << t.Dump();
    // The song's time at the pause: how long it had sounded (FM notes held long match their
    // render too loosely to place a stretch before the pause well).
    double stoppedAt = FramesToSeconds(began, paused);
    t.Send(" ");
    std::size_t resumed = record.Frames();
    ASSERT_TRUE(record.WaitForSound(0.005, 1000)) << "no sound after resuming\n" << t.Dump();
    std::size_t sounding = record.Frames();
    Both(t, 1100);
    Match now = Locate(Heard(sounding, 1.0), song);
    double goesOnFrom = now.Seconds - FramesToSeconds(resumed, sounding);
    std::printf("%s: paused at %.2f s, resumed from %.2f s (match %.3f), silence peak %.5f\n", Case().player, stoppedAt,
                goesOnFrom, now.Corr, left);
    EXPECT_GT(now.Corr, 0.9);
    EXPECT_NEAR(goesOnFrom, stoppedAt, 0.15) << "the song did not go on where it stopped";
    t.Send("\x1b");
    auto end = t.WaitExit();
    ASSERT_TRUE(end && end->IsExit(0)) << t.Dump();
}

double RmsOf(const Envelope& e, std::size_t from, std::size_t n) {
    double sum = 0;
    for (std::size_t i = from; i < from + n && i < e.size(); ++i) sum += e[i] * e[i];
    return n > 0 ? std::sqrt(sum / static_cast<double>(n)) : 0;
}

// Four steps down: the FM song heard at 60% of its render's level at the same place.
class ListenAdlibVolume : public ListenKind {};

TEST_P(ListenAdlibVolume, MinusStepsLowerTheLevelHeard) {
    ASSERT_TRUE(MakeSongs(songs.Path));
    Envelope song = Rendered(Argv());
    ASSERT_TRUE(record.Start(*Server()));
    PtyTerminal t(Options(Argv()));
    ASSERT_TRUE(record.WaitForSound(0.005, 5000)) << "nothing heard\n" << t.Dump();
    Both(t, 300);
    t.Send("----");
    std::size_t key = record.Frames();
    Both(t, 1300);
    Envelope heard = Heard(key + Rate / 5, 1.0);
    Match at = Locate(heard, song);
    double ratio = RmsOf(heard, 0, heard.size()) /
                   RmsOf(song, static_cast<std::size_t>(std::lround(at.Seconds * 100)), heard.size());
    std::printf("%s: at %.2f s of the song (match %.3f), heard at %.3f of the render's level\n", Case().player,
                at.Seconds, at.Corr, ratio);
    EXPECT_GT(at.Corr, 0.9);
    EXPECT_NEAR(ratio, 0.6, 0.03);
    t.Send("\x1b");
    auto end = t.WaitExit();
    ASSERT_TRUE(end && end->IsExit(0)) << t.Dump();
}

const KindCase AdlibKinds[] = {Kinds[1], Kinds[2]};

// A seek in the AdLib players: Right is heard 5 s on from where the song was, not from there.
class ListenAdlibSeekPlace : public ListenKind {};

TEST_P(ListenAdlibSeekPlace, RightIsHeardFromTheNewPlace) {
    const songgen::Tune tune = testsongs::LongTune({5, 7, 9, 11});
    ASSERT_TRUE(Write(songs.Path + "/standard.bnk", songgen::MakeBnk()) &&
                Write(songs.Path + "/tune.rol", songgen::MakeRol(tune)) &&
                Write(songs.Path + "/tune.mus", songgen::MakeMus(tune, "Tune")) &&
                Write(songs.Path + "/tune.snd", songgen::MakeSnd()));
    Envelope song = Rendered(Argv());
    ASSERT_GT(song.size(), 1500u) << "the render is too short to seek in";
    ASSERT_TRUE(record.Start(*Server()));
    PtyTerminal t(Options(Argv()));
    ASSERT_TRUE(record.WaitForSound(0.005, 5000)) << "nothing heard\n" << t.Dump();
    std::size_t began = record.Frames();
    Both(t, 1000);
    t.Send("\x1b[C");
    std::size_t key = record.Frames();
    Both(t, 1900);
    // Past the settling of the notes held at the new place (FM envelopes that match their
    // render less closely than a module's levels).
    std::size_t from = key + Rate * 6 / 10;
    Envelope after = Heard(from, 1.0);
    // Without the seek the song would be where it has sounded to (as in the pause's test).
    double old = FramesToSeconds(began, from);
    // The generated tunes share their rhythm: a stretch may fit elsewhere in the song nearly
    // as well, so it is placed within a second of where the seek should have gone.
    Match now = LocateNear(after, song, old + SeekShort, 1.0);
    double atOld = CorrAt(after, song, old);
    std::printf("%s: seek +5 s: heard from %.2f s (match %.3f), %.2f s without the seek (match %.3f)\n", Case().player,
                now.Seconds, now.Corr, old, atOld);
    EXPECT_GT(now.Corr, 0.9);
    EXPECT_LT(atOld, now.Corr - 0.2) << "the old place sounds as much like it";
    EXPECT_NEAR(now.Seconds, old + SeekShort, 0.3);
    t.Send("\x1b");
    auto end = t.WaitExit();
    ASSERT_TRUE(end && end->IsExit(0)) << t.Dump();
}

INSTANTIATE_TEST_SUITE_P(Players, ListenAdlibSeekPlace, OnBothServers(AdlibKinds), ServerAndKindName);

INSTANTIATE_TEST_SUITE_P(Players, ListenAdlibVolume, OnBothServers(AdlibKinds), ServerAndKindName);

INSTANTIATE_TEST_SUITE_P(Players, ListenAdlibPause, OnBothServers(AdlibKinds), ServerAndKindName);

INSTANTIATE_TEST_SUITE_P(Players, ListenStopped, OnBothServers(Kinds), ServerAndKindName);

// A server killed mid-song ends the song with a box that says so, and a failing status.
class ListenKilled : public ListenKind {};

TEST_P(ListenKilled, EndsWithTheBox) {
    ASSERT_TRUE(MakeSongs(songs.Path));
    testpulse::PulseServer own(Kind());  // killed here: not the one the other tests share
    ASSERT_TRUE(own.Start());
    ASSERT_TRUE(record.Start(own));
    PtyTerminal t(Options(Argv(), own));
    ASSERT_TRUE(record.WaitForSound(0.005, 5000)) << "nothing heard\n" << t.Dump();
    Both(t, 300);
    auto killed = Clock::now();
    ASSERT_EQ(kill(own.Pid, SIGKILL), 0);
    waitpid(own.Pid, nullptr, 0);
    own.Pid = -1;
    const std::string lost = "The sound server is gone: Connection terminated.";
    ASSERT_TRUE(t.WaitForScreenText(lost, Millis{3000})) << t.Dump();
    double took = std::chrono::duration<double, std::milli>(Clock::now() - killed).count();
    std::printf("%s: the box %.0f ms after the kill\n", Case().player, took);
    EXPECT_LT(took, 1500) << "the loss was seen late";
    EXPECT_NE(t.ScreenText().find("Press a key."), std::string::npos) << t.Dump();
    t.BytesDuring(Millis{300});
    EXPECT_FALSE(t.Exit()) << "the box did not wait";
    t.Send("x");
    auto end = t.WaitExit();
    ASSERT_TRUE(end) << t.Dump();
    EXPECT_TRUE(end->IsExit(1)) << end->Describe();
    EXPECT_TRUE(t.CursorVisible());
    EXPECT_FALSE(t.AltScreen());
}

INSTANTIATE_TEST_SUITE_P(Players, ListenKilled, OnBothServers(Kinds), ServerAndKindName);

// No server and no device: the box says why, and nothing else reaches the screen (ALSA's
// own complaints least of all). ALSA is given an empty configuration: it knows no device.
class ListenNothing : public ListenBase, public ::testing::WithParamInterface<KindCase> {
protected:
    testpulse::ServerKind Kind() const override { return testpulse::ServerKind::PulseAudio; }
    void SetUp() override { MakeLinks(); }  // no server: none is started
    std::vector<std::string> Argv() const { return ArgvOf(songs.Path, GetParam()); }
};

TEST_P(ListenNothing, OnlyTheBoxIsOnScreen) {
    ASSERT_TRUE(MakeSongs(songs.Path));
    ASSERT_TRUE(Write(songs.Path + "/empty.conf", {}));
    StartOptions o(std::vector<std::string>{"/bin/sh", "-c", "printf 'KEEP THIS LINE\\n'; exec \"$0\" \"$@\""});
    for (const std::string& a : Argv()) o.argv.push_back(a);
    o.cwd = songs.Path;
    o.env = {{"PULSE_SERVER", "unix:" + songs.Path + "/no-server"},
             {"ALSA_CONFIG_PATH", songs.Path + "/empty.conf"},
             {"HOME", songs.Path},
             {"XDG_RUNTIME_DIR", songs.Path}};
    o.unsetEnv = {"QUIRNET_RENDER_DIR", "SDL_AUDIODRIVER", "AUDIODEV"};
    PtyTerminal t(o);
    const std::string box = "No sound device or sound server can be opened";
    ASSERT_TRUE(t.WaitForScreenText(box, Millis{5000})) << t.Dump();
    t.BytesDuring(Millis{300});
    // Every row with text is the line kept from before (not on trak.exe's own screen) or
    // inside the box's frame.
    int boxRows = 0;
    for (int r = 0; r < t.Rows(); ++r) {
        std::string row = t.TrimmedRow(r);
        if (row.empty() || (r == 0 && row == "KEEP THIS LINE")) continue;
        std::size_t first = row.find_first_not_of(' ');
        std::string edge = row.substr(first, 3);
        bool frame = edge == "\u2502" || edge == "\u250c" || edge == "\u2514" || edge == "\u2551" || edge == "\u2554" ||
                     edge == "\u255a";
        EXPECT_TRUE(frame) << "row " << r << " outside the box: " << row << "\n" << t.Dump();
        boxRows += frame;
    }
    EXPECT_GE(boxRows, 3) << t.Dump();
    // alsa-lib's own lines ("ALSA lib pcm.c:...:(snd_pcm_open_noupdate) Unknown PCM ...") never
    // reach the terminal, not even for a moment.
    for (const char* noise : {"ALSA lib", "snd_", "Unknown PCM", ".c:"})
        EXPECT_EQ(t.Transcript().find(noise), std::string::npos) << noise << "\n" << t.Dump();
    t.Send("x");
    auto end = t.WaitExit();
    ASSERT_TRUE(end) << t.Dump();
    EXPECT_TRUE(end->IsExit(1)) << end->Describe();
    EXPECT_EQ(t.Transcript().find("ALSA lib"), std::string::npos) << t.Dump();
}

INSTANTIATE_TEST_SUITE_P(Players, ListenNothing, ::testing::ValuesIn(Kinds),
                         [](const ::testing::TestParamInfo<KindCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace term

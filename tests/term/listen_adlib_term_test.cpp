// What a listener hears from playrol.exe and play.exe after a seek, recorded from the private
// PulseAudio's null sink: the new place is heard at once and at the song's own level there,
// as a render of the whole song has it, for songs that hold long notes.
#include <gtest/gtest.h>

#include <algorithm>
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

#include "envelopes.h"
#include "pty_harness.h"
#include "pulse_server.h"
#include "songs.h"

namespace term {
namespace {

using namespace envelopes;

constexpr int Rate = testpulse::Rate;
constexpr std::size_t Window = Rate * 15 / 100;  // the first 150 ms after a landing

bool Write(const std::string& path, const songgen::Bytes& b) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return static_cast<bool>(out);
}

// Forty seconds of a melody that changes every half second or so over a bass that holds
// each note for seconds; BRASS1 holds 6 dB below its attack and BASS1 fades while held, so a
// note struck afresh at a seek's landing is louder than the song there.
songgen::Tune LongNotes() {
    songgen::Tune t;
    t.Instrument = 0;
    const int melody[] = {3, 5, 2, 7, 4, 6, 3, 2, 5, 8, 4, 3, 6, 2, 7};
    const int bass[] = {11, 17, 13, 21, 10, 19, 14, 15};
    for (int total = 0, i = 0; total < 200; total += melody[i % 15], ++i)
        t.Melody.push_back({60 + (i * 7) % 12, std::min(melody[i % 15], 200 - total)});
    for (int total = 0, i = 0; total < 200; total += bass[i % 8], ++i)
        t.Bass.push_back({36 + (i * 5) % 12, std::min(bass[i % 8], 200 - total)});
    t.StepCount = 200;
    return t;
}

// Where the new place begins in the recording after a key at frame key, when the old sound
// stops and the sink is silent for a moment before the new sound; -1 when no such gap (1 ms)
// comes within 600 ms, as where the output replaces what it holds in place.
std::size_t LandingAfter(const testpulse::Recorder& r, std::size_t key) {
    constexpr std::size_t Ms = Rate / 1000;
    std::size_t at = key;
    for (; at < key + 600 * Ms && Rms(r.Data, at, Ms) > 0.0005; at += Ms / 4) {}
    if (at >= key + 600 * Ms) return static_cast<std::size_t>(-1);
    for (; at < key + 1200 * Ms && Rms(r.Data, at, Ms) <= 0.002; ++at) {}
    return at;
}

struct SeekCase {
    const char* name;
    const char* player;
    std::vector<std::string> songArgs;
};
void PrintTo(const SeekCase& c, std::ostream* os) { *os << c.name; }

// On the private PulseAudio and on the private PipeWire.
class ListenAdlibSeek : public ::testing::TestWithParam<std::tuple<testpulse::ServerKind, SeekCase>> {
protected:
    TempDir songs;
    testpulse::Recorder record;
    testpulse::ServerKind Kind() const { return std::get<0>(GetParam()); }
    testpulse::PulseServer* Server() const { return testpulse::SharedServer(Kind()); }
    const SeekCase& Case() const { return std::get<1>(GetParam()); }

    void SetUp() override {
        ASSERT_NE(Server(), nullptr) << "the private " << testpulse::ServerName(Kind()) << " did not start";
        const std::string player = std::string(QUIRNET_BUILD_DIR) + "/quirnet-player";
        for (const char* as : {"playrol.exe", "play.exe"})
            std::filesystem::create_symlink(player, songs.Path + "/" + as);
        const songgen::Tune tune = LongNotes();
        ASSERT_TRUE(Write(songs.Path + "/long.rol", songgen::MakeRol(tune)) &&
                    Write(songs.Path + "/standard.bnk", songgen::MakeBnk()) &&
                    Write(songs.Path + "/long.mus", songgen::MakeMus(tune, "Long")) &&
                    Write(songs.Path + "/long.snd", songgen::MakeSnd()));
    }
    StartOptions Options(const std::string& renderDir = {}) {
        StartOptions o(std::vector<std::string>{songs.Path + "/" + Case().player});
        for (const std::string& a : Case().songArgs) o.argv.push_back(a);
        o.cwd = songs.Path;
        o.env = Server()->ClientEnv();
        if (renderDir.empty())
            o.unsetEnv.emplace_back("QUIRNET_RENDER_DIR");
        else
            o.env.emplace_back("QUIRNET_RENDER_DIR", renderDir);
        return o;
    }
    std::string Rendered() {
        TempDir out;
        PtyTerminal t(Options(out.Path));
        EXPECT_TRUE(t.WaitForScreenText("The song was written to", Millis{10000})) << t.Dump();
        t.Send("x");
        EXPECT_TRUE(t.WaitExit());
        return WavFrames(out.Path + "/long.wav");
    }
    void Both(PtyTerminal& t, int ms) {
        auto end = Clock::now() + Millis{ms};
        while (Clock::now() < end) {
            t.Pump(Millis{0});
            record.Pump(10);
        }
    }
};

TEST_P(ListenAdlibSeek, HeardAtOnceAtTheSongsOwnLevel) {
    const std::string render = Rendered();
    ASSERT_GT(render.size() / 4, static_cast<std::size_t>(35 * Rate)) << "the render is too short";
    const std::vector<double> song = EnvelopeOf(render, 0, render.size() / 4 / Block);
    ASSERT_TRUE(record.Start(*Server()));
    PtyTerminal t(Options());
    ASSERT_TRUE(record.WaitForSound(0.002, 5000)) << "nothing heard\n" << t.Dump();
    // The song began at the first sound; the landings after it are placed from there.
    std::size_t landed = record.Frames() - Block;
    double landedAt = 0;
    Both(t, 2500);
    struct Step {
        const char* key;
        double seconds;
    };
    for (Step step : {Step{"\x1b[C", 5}, Step{"\x1b[C", 5}, Step{"\x1b[D", -5}, Step{"\x1b[5~", -30}}) {
        SCOPED_TRACE(step.key + 2);
        record.Pump(0);
        const std::size_t key = record.Frames();
        const double expected = std::clamp(landedAt + static_cast<double>(key - landed) / Rate + step.seconds, 0.0,
                                           static_cast<double>(song.size()) / 100);
        t.Send(step.key);
        Both(t, 2200);
        const std::size_t gapEnd = LandingAfter(record, key);
        const bool gap = gapEnd != static_cast<std::size_t>(-1);
        // Placed by a second and a half of what follows the first 300 ms. A server that
        // rewinds what its sink already took may leave no gap: the landing is then where
        // the place asked for is heard.
        const std::size_t placed = (gap ? gapEnd : key) + Rate * 3 / 10;
        Match m = LocateNear(EnvelopeOf(record.Data, placed, 150), song, expected + 0.3, 1.5);
        const std::size_t landing =
            gap ? gapEnd : placed - static_cast<std::size_t>(std::clamp(m.Seconds - expected, 0.0, 0.3) * Rate);
        const double at = m.Seconds - static_cast<double>(placed - landing) / Rate;
        const double heard = Rms(record.Data, landing, Window);
        const double want = Rms(render, static_cast<std::size_t>(std::max(0.0, at) * Rate), Window);
        const double db = 20 * std::log10(heard / want);
        const double ms = 1000.0 * (static_cast<double>(landing) - static_cast<double>(key)) / Rate;
        std::printf("%s %s: heard %.0f ms after the key%s at %.2f s (asked ~%.2f, match %.3f), first 150 ms %+.1f dB\n",
                    Case().player, step.key + 2, ms, gap ? "" : " (no gap)", at, expected, m.Corr, db);
        EXPECT_GT(m.Corr, 0.9) << "what is heard is not the song";
        EXPECT_NEAR(at, expected, 0.5);
        EXPECT_LT(std::fabs(db), 3.0) << "the landing is not at the song's own level";
        // The goal is 50 ms (the benchmark's figure); this bound separates "at once" from a
        // wait, on a machine busy with other builds.
        EXPECT_LT(ms, 250) << "the seek was heard late";
        landed = landing;
        landedAt = at;
    }
    t.Send("\x1b");
    auto end = t.WaitExit();
    ASSERT_TRUE(end && end->IsExit(0)) << t.Dump();
}

// One note held for half a minute on the first voice, an organ that keeps its level.
songgen::Tune HeldNote() {
    songgen::Tune t;
    t.Instrument = 2;
    t.Melody = {{60, 150}};
    t.StepCount = 150;
    return t;
}

// 1 mutes the held note: silent within 20 ms (heard through a server whose buffer holds
// 750 ms, so what it held is rendered again); 1 again brings it back at once, at its level.
TEST_P(ListenAdlibSeek, MuteSilencesAHeldNoteAndBringsItBack) {
    const songgen::Tune tune = HeldNote();
    ASSERT_TRUE(Write(songs.Path + "/long.rol", songgen::MakeRol(tune)) &&
                Write(songs.Path + "/long.mus", songgen::MakeMus(tune, "Held")));
    ASSERT_TRUE(record.Start(*Server()));
    PtyTerminal t(Options());
    ASSERT_TRUE(record.WaitForSound(0.002, 5000)) << "nothing heard\n" << t.Dump();
    Both(t, 1500);
    const double level = Rms(record.Data, record.Frames() - Rate / 2, Rate / 2);
    ASSERT_GT(level, 0.01);
    constexpr std::size_t Ms = Rate / 1000;
    for (bool muting : {true, false}) {
        SCOPED_TRACE(muting ? "mute" : "back");
        record.Pump(0);
        const std::size_t key = record.Frames();
        t.Send("1");
        Both(t, 1200);
        // The first millisecond from which the sound is as it is to be: silent for 20 ms (a
        // flush's gap is shorter), or back at half the note's level for 2 ms.
        std::size_t at = key;
        auto done = [&](std::size_t f) {
            return muting ? Rms(record.Data, f, 20 * Ms) < level / 100 : Rms(record.Data, f, 2 * Ms) > level / 2;
        };
        while (at < key + 1000 * Ms && !done(at)) at += Ms;
        const double ms = static_cast<double>(at - key) / Ms;
        const double after = Rms(record.Data, at + 20 * Ms, 500 * Ms);
        std::printf("%s %s: %s %.0f ms after the key, then at %.4f (the note at %.4f)\n", Case().player,
                    testpulse::ServerName(Kind()), muting ? "silent" : "back", ms, after, level);
        // The goal is 20 ms (the benchmark's figure); the bound separates "at once" from a wait.
        EXPECT_LT(ms, 250);
        if (muting)
            EXPECT_LT(after, level / 100) << "the note rings on";
        else
            EXPECT_NEAR(after, level, level * 0.1) << "not back at its level";
    }
    t.Send("\x1b");
    auto end = t.WaitExit();
    ASSERT_TRUE(end && end->IsExit(0)) << t.Dump();
}

const SeekCase SeekCases[] = {
    {"Rol", "playrol.exe", {"long.rol"}},
    {"Mus", "play.exe", {"long.mus", "long.snd"}},
};

INSTANTIATE_TEST_SUITE_P(Players, ListenAdlibSeek, testpulse::OnBothServers(SeekCases),
                         testpulse::CaseOnServerName<SeekCase>);

}  // namespace
}  // namespace term

// What a listener hears of trak.exe's mutes, solo and volume steps, recorded from the private
// sound servers (PulseAudio and PipeWire): a module of our own whose every channel holds a
// tone of its own pitch tells from the recording which channels sound, and when. The exact
// figures, against the 20 ms goal, are bench/trak_keys.py's; here a change must come at once
// rather than after what the output holds, and leave no near-silent millisecond.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pty_harness.h"
#include "pulse_server.h"
#include "tone_mod.h"

namespace term {
namespace {

constexpr int Rate = testpulse::Rate;
constexpr std::size_t Ms = Rate / 1000;
constexpr std::size_t Window = 10 * Ms;  // a tone's strength is read over 10 ms
// Heard at once: well before the 750 ms the output holds would take to play out.
constexpr double AtOnceMs = 100;

double Sample(const std::string& pcm, std::size_t frame) {
    std::int16_t v;
    std::memcpy(&v, pcm.data() + 4 * frame, 2);
    return v / 32768.0;
}

// How strongly hz sounds in the 10 ms from frame `from` (Hann-windowed Goertzel), 0 .. 1.
double Strength(const std::string& pcm, std::size_t from, double hz) {
    const double w = 2 * M_PI * hz / Rate, c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (std::size_t i = 0; i < Window; ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / (Window - 1));
        const double s = Sample(pcm, from + i) * hann + c * s1 - s2;
        s2 = s1, s1 = s;
    }
    return std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - c * s1 * s2)) * 4 / static_cast<double>(Window);
}

double RmsOf(const std::string& pcm, std::size_t from, std::size_t frames) {
    double sum = 0;
    for (std::size_t i = from; i < from + frames; ++i) sum += Sample(pcm, i) * Sample(pcm, i);
    return std::sqrt(sum / static_cast<double>(frames));
}

// The quietest millisecond (sliding by a quarter of one) of [from, to).
double QuietestMs(const std::string& pcm, std::size_t from, std::size_t to) {
    double least = 1;
    for (std::size_t at = from; at + Ms <= to; at += Ms / 4) least = std::min(least, RmsOf(pcm, at, Ms));
    return least;
}

class ListenTrak : public ::testing::TestWithParam<testpulse::ServerKind> {
protected:
    TempDir songs;
    testpulse::Recorder record;
    testpulse::PulseServer* Server() const { return testpulse::SharedServer(GetParam()); }

    void SetUp() override {
        ASSERT_NE(Server(), nullptr) << "the private " << testpulse::ServerName(GetParam()) << " did not start";
        std::filesystem::create_symlink(std::string(QUIRNET_BUILD_DIR) + "/quirnet-player", songs.Path + "/trak.exe");
        const auto mod = tonemod::ToneMod(4, 8);
        std::ofstream(songs.Path + "/tones.mod", std::ios::binary)
            .write(reinterpret_cast<const char*>(mod.data()), static_cast<std::streamsize>(mod.size()));
    }
    StartOptions Options() {
        StartOptions o({songs.Path + "/trak.exe", "tones.mod"});
        o.cwd = songs.Path;
        o.env = Server()->ClientEnv();
        o.unsetEnv.emplace_back("QUIRNET_RENDER_DIR");
        return o;
    }
    void Both(PtyTerminal& t, int ms) {
        auto end = Clock::now() + Millis{ms};
        while (Clock::now() < end) {
            t.Pump(Millis{0});
            record.Pump(5);
        }
    }
    // Sends the keys and gives the recording's frame at that moment, after ms of both.
    std::size_t Press(PtyTerminal& t, const char* keys, int ms) {
        record.Pump(0);
        const std::size_t at = record.Frames();
        t.Send(keys);
        Both(t, ms);
        return at;
    }
    double Before(std::size_t key, int channel) const {
        double sum = 0;
        int n = 0;
        for (std::size_t at = key - 200 * Ms; at + Window <= key; at += 5 * Ms, ++n)
            sum += Strength(record.Data, at, tonemod::ToneHz(channel));
        return sum / n;
    }
    // Milliseconds from the key until the channel's tone is gone (below a tenth of what it
    // was) or back (above half), and stays so most of the 300 ms after (a note struck again on
    // another channel splashes over its pitch for a window or two); -1 when not within 500 ms.
    double ChangedAfter(std::size_t key, int channel, double before, bool gone) const {
        const double hz = tonemod::ToneHz(channel);
        auto there = [&](std::size_t at) {
            const double s = Strength(record.Data, at, hz);
            return gone ? s < before / 10 : s > before / 2;
        };
        for (std::size_t at = key; at + Window <= key + 500 * Ms; at += Ms / 2) {
            if (!there(at)) continue;
            int held = 0, looked = 0;
            for (std::size_t a = at; a + Window <= at + 300 * Ms && a + Window <= record.Frames();
                 a += 10 * Ms, ++looked)
                held += there(a);
            if (looked > 0 && held >= looked * 4 / 5) return static_cast<double>(at - key) / Ms;
        }
        return -1;
    }
};

TEST_P(ListenTrak, AMuteOrASoloIsHeardAtOnceAndTheOthersStay) {
    ASSERT_TRUE(record.Start(*Server()));
    PtyTerminal t(Options());
    ASSERT_TRUE(record.WaitForSound(0.005, 5000)) << "nothing heard\n" << t.Dump();
    Both(t, 1000);
    struct Step {
        const char* Keys;
        std::vector<bool> Sounding;  // after the keys, by channel
    } steps[] = {
        {"3", {true, true, false, true}}, {"3", {true, true, true, true}},  {">s", {false, true, false, false}},
        {"s", {true, true, true, true}},  {"1", {false, true, true, true}}, {"1", {true, true, true, true}},
    };
    std::vector<bool> sounding(4, true);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.Keys);
        std::vector<double> before;
        record.Pump(0);
        for (int c = 0; c < 4; ++c) before.push_back(Before(record.Frames(), c));
        const std::size_t key = Press(t, step.Keys, 700);
        for (int c = 0; c < 4; ++c) {
            const auto i = static_cast<std::size_t>(c);
            const double hz = tonemod::ToneHz(c);
            if (step.Sounding[i] == sounding[i]) {
                // The others sound on as they did, without a break.
                double least = 1;
                int low = 0, lowAt = -1;
                for (std::size_t at = key; at + Window <= key + 500 * Ms; at += 5 * Ms) {
                    const double v = Strength(record.Data, at, hz);
                    least = std::min(least, v);
                    if (v < before[i] * 0.6) ++low, lowAt = lowAt < 0 ? static_cast<int>((at - key) / Ms) : lowAt;
                }
                // The one window that holds another channel's step reads a neighbour's tone
                // lower (the step's own spread in the spectrum); more than that is the channel
                // itself lost.
                if (sounding[i]) {
                    EXPECT_LE(low, 1) << "channel " << c + 1 << " went: " << low << " windows from " << lowAt << " ms";
                    EXPECT_GT(least, before[i] * 0.3) << "channel " << c + 1 << " went, from " << lowAt << " ms";
                }
                continue;
            }
            const double reference = sounding[i] ? before[i] : Before(key + 600 * Ms, c);
            const double ms = ChangedAfter(key, c, reference, sounding[i]);
            std::printf("%s, keys %s: channel %d %s %.1f ms after the key\n", testpulse::ServerName(GetParam()),
                        step.Keys, c + 1, sounding[i] ? "gone" : "back", ms);
            EXPECT_GE(ms, 0) << "channel " << c + 1 << " never changed";
            // At once (5-17 ms here; bench/trak_keys.py holds it to 20 ms), not after what the
            // output holds (750 ms): a margin for a busy machine between the two.
            EXPECT_LT(ms, AtOnceMs) << "channel " << c + 1;
        }
        // No hole around the change: the quietest millisecond still sounds.
        const double level = QuietestMs(record.Data, key + 100 * Ms, key + 300 * Ms);
        EXPECT_GT(QuietestMs(record.Data, key - 20 * Ms, key + 100 * Ms), level * 0.25) << "a hole around the change";
        sounding = step.Sounding;
    }
    t.Send("\x1b");
    auto end = t.WaitExit();
    ASSERT_TRUE(end && end->IsExit(0)) << t.Dump();
}

// Each volume step is heard at once, and around none of them is a millisecond of the
// recording near silence (a step used to leave a hole of 0.5 to 5 ms).
TEST_P(ListenTrak, VolumeStepsLeaveNoHole) {
    ASSERT_TRUE(record.Start(*Server()));
    PtyTerminal t(Options());
    ASSERT_TRUE(record.WaitForSound(0.005, 5000)) << "nothing heard\n" << t.Dump();
    Both(t, 800);
    int percent = 100, holes = 0;
    double longestMs = 0;
    for (int i = 0; i < 16; ++i) {
        const bool down = i < 8;
        const int next = percent + (down ? -10 : 10);
        record.Pump(0);
        const double was = QuietestMs(record.Data, record.Frames() - 100 * Ms, record.Frames());
        const double level = RmsOf(record.Data, record.Frames() - 100 * Ms, 100 * Ms);
        const std::size_t key = Press(t, down ? "-" : "+", 250);
        const double quietest = QuietestMs(record.Data, key - 20 * Ms, key + 150 * Ms);
        const double floor = was * std::min(1.0, static_cast<double>(next) / percent) * 0.25;
        if (quietest < floor) {
            ++holes;
            ADD_FAILURE() << "near silence around the step to " << next << "%: " << quietest << " of " << was;
        }
        // When the new level is heard: the first 5 ms at it (within 3 %).
        const double want = level * next / percent;
        double ms = -1;
        for (std::size_t at = key; at + 5 * Ms <= key + 150 * Ms && ms < 0; at += Ms / 2)
            if (std::fabs(RmsOf(record.Data, at, 5 * Ms) - want) < want * 0.03) ms = static_cast<double>(at - key) / Ms;
        EXPECT_GE(ms, 0) << "the step to " << next << "% was not heard";
        EXPECT_LT(ms, AtOnceMs) << "the step to " << next << "%";
        longestMs = std::max(longestMs, ms);
        percent = next;
    }
    std::printf("%s: 16 volume steps, %d with near silence around them, the slowest heard %.1f ms after its key\n",
                testpulse::ServerName(GetParam()), holes, longestMs);
    t.Send("\x1b");
    auto end = t.WaitExit();
    ASSERT_TRUE(end && end->IsExit(0)) << t.Dump();
}

INSTANTIATE_TEST_SUITE_P(Servers, ListenTrak, ::testing::ValuesIn(testpulse::BothServers),
                         [](const ::testing::TestParamInfo<testpulse::ServerKind>& p) {
                             return std::string(testpulse::ServerName(p.param));
                         });

}  // namespace
}  // namespace term

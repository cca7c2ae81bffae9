// The module song's mutes and loop through libopenmpt, over modules of our own whose
// channels each hold a tone of their own.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "player/song/song.h"
#include "temp_folder.h"
#include "tone_mod.h"

using namespace player;

namespace {

std::unique_ptr<Song> Load(const std::vector<std::uint8_t>& bytes) {
    testutil::TempFolder dir;
    const std::string path = dir.Path + "/tones.mod";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    LoadOutcome l = LoadModuleSong(path);
    EXPECT_EQ(l.Problem, "");
    return std::move(l.Loaded);
}

// How strongly a frequency sounds in a stretch of the left channel (Hann-windowed Goertzel:
// the tones an octave apart stay apart in 10 ms), 0 .. 1.
double Strength(const std::vector<std::int16_t>& pcm, double hz) {
    const std::size_t n = pcm.size() / 2;
    double w = 2 * M_PI * hz / SampleRate, s1 = 0, s2 = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / static_cast<double>(n - 1));
        double s = pcm[2 * i] / 32768.0 * hann + 2 * std::cos(w) * s1 - s2;
        s2 = s1, s1 = s;
    }
    return std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2)) * 4 / static_cast<double>(n);
}

std::vector<std::int16_t> Next(Song& song, std::size_t frames) {
    std::vector<std::int16_t> pcm(2 * frames);
    pcm.resize(2 * song.Render(pcm.data(), frames));
    return pcm;
}

}  // namespace

// A muted channel's tone is gone from what renders next, the others stay; bringing it back
// brings it back. Channel numbers out of range change nothing.
TEST(ModuleSong, MutesThroughTheLibraryAtOnce) {
    auto song = Load(tonemod::ToneMod(4, 4));
    ASSERT_TRUE(song);
    ASSERT_EQ(song->MutableChannels(), 4);
    Next(*song, SampleRate / 2);
    std::vector<double> before;
    std::vector<std::int16_t> pcm = Next(*song, SampleRate / 10);
    for (int c = 0; c < 4; ++c) before.push_back(Strength(pcm, tonemod::ToneHz(c)));
    for (int c = 0; c < 4; ++c) ASSERT_GT(before[static_cast<std::size_t>(c)], 0.01) << c;

    for (int c : {-1, 4, 1000}) {
        song->SetChannelMuted(c, true);
        EXPECT_FALSE(song->ChannelMuted(c));
    }
    song->SetChannelMuted(2, true);
    EXPECT_TRUE(song->ChannelMuted(2));
    // What renders next: the library's short ramp down, then silence.
    pcm = Next(*song, SampleRate / 200);
    EXPECT_LT(Strength(pcm, tonemod::ToneHz(2)), before[2] / 4);
    pcm = Next(*song, SampleRate / 10);
    for (int c = 0; c < 4; ++c) {
        double now = Strength(pcm, tonemod::ToneHz(c));
        if (c == 2)
            EXPECT_LT(now, before[2] / 20) << c;
        else
            EXPECT_NEAR(now, before[static_cast<std::size_t>(c)], before[static_cast<std::size_t>(c)] * 0.2) << c;
    }
    song->SetChannelMuted(2, false);
    EXPECT_FALSE(song->ChannelMuted(2));
    pcm = Next(*song, SampleRate / 10);
    EXPECT_NEAR(Strength(pcm, tonemod::ToneHz(2)), before[2], before[2] * 0.2);
}

// Looping, the song goes on past its end at the restart order, its clock with it, and never
// ends; turned off again, it ends at its end.
TEST(ModuleSong, LoopsAtTheRestartPosition) {
    auto song = Load(tonemod::ToneMod(4, 3, 1));
    ASSERT_TRUE(song);
    const double total = song->Facts().TotalSeconds;
    ASSERT_GT(total, 20);
    song->SetLooping(true);
    SongPosition p;
    int lastOrder = 0;
    bool wrapped = false;
    for (double t = 0; t < total + 4; t += 0.1) {
        ASSERT_EQ(Next(*song, SampleRate / 10).size(), 2u * SampleRate / 10) << t;
        song->Position(p);
        EXPECT_LE(p.Seconds, total + 0.2) << "the clock runs past the song";
        if (p.Order < lastOrder) {
            wrapped = true;
            EXPECT_EQ(p.Order, 1) << "not the restart order";
            EXPECT_NEAR(p.Seconds, total / 3, 0.2);
        }
        lastOrder = p.Order;
    }
    EXPECT_TRUE(wrapped);
    EXPECT_FALSE(song->Ended());
    song->SetLooping(false);
    std::size_t more = 0;
    while (!song->Ended() && more < 60u * SampleRate) more += Next(*song, 4096).size() / 2;
    EXPECT_TRUE(song->Ended());
    EXPECT_LT(more, static_cast<std::size_t>(total * SampleRate));
}

// A mute holds across the seek that renders what the output holds again, wherever the song is.
TEST(ModuleSong, AMuteHoldsAcrossASeek) {
    auto song = Load(tonemod::ToneMod(4, 4));
    ASSERT_TRUE(song);
    for (double at = 1; at < 25; at += 0.7) {
        SCOPED_TRACE(at);
        song->Seek(at - 0.5, [] { return false; });
        Next(*song, SampleRate / 2);
        std::vector<std::int16_t> pcm = Next(*song, SampleRate / 10);
        const double before = Strength(pcm, tonemod::ToneHz(1));
        song->SetChannelMuted(1, true);
        song->SetChannelMuted(2, true);
        song->Seek(at, [] { return false; });
        Next(*song, SampleRate / 100);
        pcm = Next(*song, SampleRate / 20);
        EXPECT_LT(Strength(pcm, tonemod::ToneHz(1)), before / 10);
        EXPECT_LT(Strength(pcm, tonemod::ToneHz(2)), before / 10);
        song->SetChannelMuted(1, false);
        song->SetChannelMuted(2, false);
    }
}

// A muted channel stays silent when the song strikes its note again (each order's first row),
// with and without a seek since the mute.
TEST(ModuleSong, AMutedChannelStaysSilentWhenItsNoteIsStruckAgain) {
    for (bool seek : {false, true}) {
        SCOPED_TRACE(seek ? "sought after the mute" : "played on");
        auto song = Load(tonemod::ToneMod(4, 4));
        ASSERT_TRUE(song);
        song->Seek(6.5, [] { return false; });
        Next(*song, SampleRate / 2);
        song->SetChannelMuted(1, true);
        if (seek) song->Seek(7.0, [] { return false; });
        Next(*song, SampleRate / 10);
        // Through the second order's first row, 7.68 s into the song.
        for (int k = 0; k < 150; ++k) {
            std::vector<std::int16_t> pcm = Next(*song, SampleRate / 100);
            SongPosition p;
            song->Position(p);
            EXPECT_LT(Strength(pcm, tonemod::ToneHz(1)), 0.005) << p.Seconds;
        }
    }
}

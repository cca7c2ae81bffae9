// The module song and the WAV output on their own, through the player's interfaces.
#include <gtest/gtest.h>

#include <cmath>

#include "player/out/sound_out.h"
#include "player/player_args.h"
#include "player/song/song.h"
#include "songs.h"
#include "tool_run.h"

using namespace toolrun;
using namespace player;

namespace {

std::string ModBytes(const std::string& title, int seed) {
    songgen::Bytes b = songgen::MakeMod(songgen::MakeTune(seed), title);
    return std::string(b.begin(), b.end());
}

std::vector<std::int16_t> RenderAll(Song& song, std::size_t limit) {
    std::vector<std::int16_t> pcm;
    std::vector<std::int16_t> chunk(2 * 4096);
    while (pcm.size() / 2 < limit) {
        std::size_t n = song.Render(chunk.data(), 4096);
        if (n == 0) break;
        pcm.insert(pcm.end(), chunk.begin(), chunk.begin() + 2 * static_cast<std::ptrdiff_t>(n));
    }
    return pcm;
}

double Rms(const std::vector<std::int16_t>& pcm, std::size_t from, std::size_t frames) {
    double sum = 0;
    for (std::size_t i = 2 * from; i < 2 * (from + frames) && i < pcm.size(); ++i) sum += double(pcm[i]) * pcm[i];
    return std::sqrt(sum / (2.0 * static_cast<double>(frames))) / 32768;
}

}  // namespace

TEST(ModuleSong, TellsItsFactsPlaysToItsLengthAndSeeks) {
    TempDir dir;
    WriteFile(dir / "tune.mod", ModBytes("Cloud Nine", 3));
    LoadOutcome l = LoadModuleSong(dir / "tune.mod");
    ASSERT_TRUE(l.Loaded) << l.Problem;
    Song& song = *l.Loaded;
    EXPECT_EQ(song.Kind(), SongKind::Mod);
    SongFacts f = song.Facts();
    EXPECT_EQ(f.Title, "Cloud Nine");
    EXPECT_EQ(f.Channels, 4);
    EXPECT_GT(f.Orders, 0);
    double expected = songgen::MakeTune(3).StepCount * 0.2;
    EXPECT_NEAR(f.TotalSeconds, expected, 0.05);

    std::vector<std::int16_t> whole = RenderAll(song, 600 * SampleRate);
    EXPECT_TRUE(song.Ended());
    EXPECT_NEAR(double(whole.size() / 2) / SampleRate, expected, 0.05);
    SongPosition p;
    song.Position(p);
    EXPECT_EQ(p.Frame, whole.size() / 2);
    EXPECT_EQ(p.Levels.size(), 4u);

    // Back from the end to a second in: the song plays again from the row there (a row
    // is a fifth of a second), and sounds about as it did from that place once its notes
    // start (a note begun before the place is not struck again).
    ASSERT_TRUE(song.Seek(1.0, {}));
    EXPECT_FALSE(song.Ended());
    song.Position(p);
    EXPECT_GE(p.Seconds, 1.0 - 0.001);
    EXPECT_LE(p.Seconds, 1.2 + 0.001);
    EXPECT_DOUBLE_EQ(p.Seconds, static_cast<double>(p.Frame) / SampleRate);
    std::vector<std::int16_t> again = RenderAll(song, SampleRate);
    const std::size_t row = SampleRate / 5;
    for (std::size_t at = row; at + 4800 <= SampleRate; at += 4800)
        EXPECT_NEAR(Rms(again, at, 4800) / Rms(whole, p.Frame + at, 4800), 1.0, 0.3) << at;
    // Out of the song's range: clamped.
    ASSERT_TRUE(song.Seek(-5, {}));
    song.Position(p);
    EXPECT_EQ(p.Frame, 0u);
    ASSERT_TRUE(song.Seek(1e9, {}));
    EXPECT_TRUE(song.Ended());
    EXPECT_EQ(RenderAll(song, SampleRate).size(), 0u);
    EXPECT_FALSE(song.Seek(std::nan(""), {}));
}

TEST(ModuleSong, SaysWhatIsWrongWithAFileThatDoesNotPlay) {
    TempDir dir;
    std::string empty = ModBytes("Silent", 4);
    empty[950] = 1;
    empty[952] = '\xFE';  // its one order is the skip mark
    WriteFile(dir / "empty.mod", empty);
    WriteFile(dir / "noise.mod", std::string(600, '\x07'));
    mkdir((dir / "folder.mod").c_str(), 0755);
    struct Case {
        const char* File;
        const char* Problem;
    } cases[] = {
        {"empty.mod", "The song holds no music."},
        {"noise.mod", "The song does not load: it is damaged or not a module."},
        {"missing.mod", "The song cannot be found."},
        {"folder.mod", "The song is not a regular file."},
    };
    for (const Case& c : cases) {
        LoadOutcome l = LoadModuleSong(dir / c.File);
        EXPECT_FALSE(l.Loaded) << c.File;
        EXPECT_EQ(l.Problem, c.Problem) << c.File;
    }
}

TEST(WavOut, CommitsAWholeFileOnlyWhenTheSongRanToItsEnd) {
    TempDir dir;
    std::vector<std::int16_t> frames(2 * 1000);
    for (std::size_t i = 0; i < frames.size(); ++i) frames[i] = static_cast<std::int16_t>(i * 13);
    std::string why;
    auto out = OpenWavOut(dir / "deep/er", "song.wav", why);
    ASSERT_TRUE(out) << why;
    EXPECT_EQ(out->WakeFd(), -1);
    EXPECT_GT(out->Room(), 0u);
    ASSERT_TRUE(out->Write(frames.data(), 1000, why)) << why;
    ASSERT_TRUE(out->Write(frames.data(), 500, why)) << why;
    EXPECT_EQ(out->Written(), 1500u);
    EXPECT_EQ(out->Heard(), 1500u);
    out->Finish();
    EXPECT_TRUE(out->Drained());
    EXPECT_FALSE(out->Lost(why));
    // Only the hidden temporary file while it is written.
    std::vector<std::string> during = Listing(dir / "deep/er");
    ASSERT_EQ(during.size(), 1u);
    EXPECT_EQ(during[0].rfind(".song.wav.", 0), 0u);
    ASSERT_TRUE(out->Close(true, why)) << why;
    EXPECT_EQ(Listing(dir / "deep/er"), std::vector<std::string>{"song.wav"});
    std::string wav = ReadFile(dir / "deep/er/song.wav");
    ASSERT_EQ(wav.size(), 44u + 1500 * 4);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    auto u32 = [&](std::size_t at) {
        return std::uint32_t(std::uint8_t(wav[at])) | std::uint32_t(std::uint8_t(wav[at + 1])) << 8 |
               std::uint32_t(std::uint8_t(wav[at + 2])) << 16 | std::uint32_t(std::uint8_t(wav[at + 3])) << 24;
    };
    EXPECT_EQ(u32(4), 36u + 6000);
    EXPECT_EQ(u32(24), static_cast<std::uint32_t>(SampleRate));
    EXPECT_EQ(u32(40), 6000u);
    EXPECT_EQ(std::memcmp(wav.data() + 44, frames.data(), 4000), 0);
    EXPECT_EQ(std::memcmp(wav.data() + 44 + 4000, frames.data(), 2000), 0);

    // Broken off: the old file stays as it was and nothing else is left.
    out = OpenWavOut(dir / "deep/er", "song.wav", why);
    ASSERT_TRUE(out) << why;
    ASSERT_TRUE(out->Write(frames.data(), 10, why));
    ASSERT_TRUE(out->Close(false, why));
    EXPECT_EQ(Listing(dir / "deep/er"), std::vector<std::string>{"song.wav"});
    EXPECT_EQ(ReadFile(dir / "deep/er/song.wav"), wav);
    // Let go without a close: the same.
    out = OpenWavOut(dir / "deep/er", "song.wav", why);
    ASSERT_TRUE(out) << why;
    out.reset();
    EXPECT_EQ(Listing(dir / "deep/er"), std::vector<std::string>{"song.wav"});
}

TEST(WavOut, AFolderThatCannotBeUsedIsNamedInTheReason) {
    TempDir dir;
    WriteFile(dir / "plain", "x");
    std::string why;
    EXPECT_FALSE(OpenWavOut(dir / "plain", "song.wav", why));
    EXPECT_EQ(why, "The render folder " + (dir / "plain") + " is not a folder.");
    EXPECT_FALSE(OpenWavOut(dir / "plain/under", "song.wav", why));
    EXPECT_NE(why.find("cannot be made"), std::string::npos) << why;
}

// How the program reads the name it was started under and its words, one row per start.
TEST(PlayerArgs, NameAndWordsChooseTheKindOrTheUsage) {
    struct Case {
        std::vector<const char*> Argv;
        const char* Error;  // a part of the error; "" when the start is understood
        SongKind Kind;
        const char* Bank;
    };
    const Case cases[] = {
        {{"/x/PLAYROL.EXE", "SONG.ROL"}, "", SongKind::Rol, ""},
        {{"playrol", "song.rol"}, "", SongKind::Rol, ""},
        {{"Play.Exe", "A.MUS", "B.SND"}, "", SongKind::Mus, "B.SND"},
        {{"trak.exe", "TUNE.MOD"}, "", SongKind::Mod, ""},
        {{"trak.exe", "TUNE.MOD", "X.SND"}, "usage: trak.exe TUNE.MOD", SongKind::Mod, ""},
        {{"playrol.exe", "A.ROL", "B.BNK"}, "usage: playrol.exe SONG.ROL", SongKind::Rol, ""},
        {{"play.exe"}, "usage: play.exe SONG.MUS SONG.SND", SongKind::Mus, ""},
        {{"play.exe", "A", "B", "C"}, "usage: play.exe SONG.MUS SONG.SND", SongKind::Mus, ""},
        {{"traktor", "TUNE.MOD"},
         "start me as playrol.exe SONG.ROL, play.exe SONG.MUS SONG.SND or trak.exe TUNE.MOD",
         SongKind::Mod,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Argv[0]);
        std::vector<char*> argv;
        for (const char* a : c.Argv) argv.push_back(const_cast<char*>(a));
        PlayerArgs a = ParseArgs(static_cast<int>(argv.size()), argv.data());
        if (*c.Error) {
            EXPECT_NE(a.Error.find(c.Error), std::string::npos) << a.Error;
            continue;
        }
        EXPECT_EQ(a.Error, "");
        EXPECT_EQ(a.Kind, c.Kind);
        EXPECT_EQ(a.SongWord, c.Argv[1]);
        EXPECT_EQ(a.BankWord, c.Bank);
    }
}

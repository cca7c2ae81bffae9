// A module of several sub-songs plays them in a row: its length is what plays, a seek lands
// on that timeline where it was asked, the position never passes the length, and a damaged
// module that claims days plays at most two hours.
#include <gtest/gtest.h>

#include <libopenmpt/libopenmpt.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "player/song/song.h"
#include "songs.h"
#include "tool_run.h"

using namespace toolrun;
using namespace player;

namespace {

constexpr std::size_t Header = 1084, PatternBytes = 64 * 4 * 4;

// Two tunes in one module: order 0 plays the first and jumps back to itself (B00), so
// that order 1, the second tune, is reached only as a sub-song of its own.
std::string TwoSubsongMod() {
    songgen::Bytes a = songgen::MakeMod(songgen::MakeTune(3), "Two Songs");
    songgen::Bytes b = songgen::MakeMod(songgen::MakeTune(8), "Two Songs");
    songgen::Bytes mod(a.begin(), a.begin() + Header + PatternBytes);
    mod[950] = 2;
    mod[952] = 0;
    mod[953] = 1;
    for (std::size_t row = 0; row < 64; ++row) {
        std::uint8_t* cell = &mod[Header + (row * 4 + 3) * 4];
        if ((cell[2] & 0x0F) == 0xD) cell[2] = static_cast<std::uint8_t>((cell[2] & 0xF0) | 0xB), cell[3] = 0;
    }
    mod.insert(mod.end(), b.begin() + Header, b.begin() + Header + PatternBytes);
    mod.insert(mod.end(), a.begin() + Header + PatternBytes, a.end());
    return std::string(mod.begin(), mod.end());
}

int SubsongsOf(const std::string& bytes) {
    openmpt_module* m =
        openmpt_module_create_from_memory2(bytes.data(), bytes.size(), openmpt_log_func_silent, nullptr,
                                           openmpt_error_func_ignore, nullptr, nullptr, nullptr, nullptr);
    if (!m) return 0;
    int n = openmpt_module_get_num_subsongs(m);
    openmpt_module_destroy(m);
    return n;
}

// Renders to the end; the frames rendered, the position checked never to pass the length.
std::uint64_t RenderRest(Song& song, double total) {
    std::vector<std::int16_t> chunk(2 * 8192);
    std::uint64_t frames = 0;
    SongPosition p;
    while (std::size_t n = song.Render(chunk.data(), 8192)) {
        frames += n;
        song.Position(p);
        EXPECT_LE(p.Seconds, total + 1e-9);
    }
    return frames;
}

// From each place asked for, the song lands within a row of it and plays exactly the rest.
void ExpectSeeksAlongTheTimeline(const std::string& path, const std::vector<double>& fractions) {
    LoadOutcome l = LoadModuleSong(path);
    ASSERT_TRUE(l.Loaded) << l.Problem;
    Song& song = *l.Loaded;
    const double total = song.Facts().TotalSeconds;
    EXPECT_NEAR(double(RenderRest(song, total)) / SampleRate, total, 0.05) << "the length is what plays";
    for (double f : fractions) {
        const double asked = f * total;
        SCOPED_TRACE(asked);
        ASSERT_TRUE(song.Seek(asked, [] { return false; }));
        SongPosition p;
        song.Position(p);
        EXPECT_NEAR(p.Seconds, asked, 0.5);
        const double rest = double(RenderRest(song, total)) / SampleRate;
        EXPECT_NEAR(p.Seconds + rest, total, 0.05);
        EXPECT_TRUE(song.Ended());
    }
}

}  // namespace

TEST(ModuleTimeline, OurTwoSubsongModuleSeeksIntoEither) {
    TempDir dir;
    const std::string mod = TwoSubsongMod();
    ASSERT_EQ(SubsongsOf(mod), 2) << "the fixture itself";
    WriteFile(dir / "two.mod", mod);
    LoadOutcome l = LoadModuleSong(dir / "two.mod");
    ASSERT_TRUE(l.Loaded) << l.Problem;
    const double both = (songgen::MakeTune(3).StepCount + songgen::MakeTune(8).StepCount) * 0.2;
    EXPECT_NEAR(l.Loaded->Facts().TotalSeconds, both, 0.25);
    ExpectSeeksAlongTheTimeline(dir / "two.mod", {0.1, 0.45, 0.55, 0.8, 0.99, 0.3});
}

// Debian's tecnoballz-data ships game modules of four sub-songs each, where a seek once
// landed in the wrong sub-song ("6:07 / 4:12") or past the end.
TEST(ModuleTimeline, DebiansGameModulesSeekAlongAllTheirSubsongs) {
    const std::string folder = "/usr/share/games/tecnoballz/musics";
    if (!std::filesystem::exists(folder + "/area1-game.mod")) GTEST_SKIP() << "tecnoballz-data is not installed";
    for (const char* name : {"area1-game.mod", "area4-game.mod"}) {
        SCOPED_TRACE(name);
        ExpectSeeksAlongTheTimeline(folder + "/" + name, {0.12, 0.4, 0.66, 0.9, 0.97, 0.5});
    }
}

TEST(ModuleTimeline, SeeksOutsideTheSongStayInsideIt) {
    TempDir dir;
    WriteFile(dir / "two.mod", TwoSubsongMod());
    LoadOutcome l = LoadModuleSong(dir / "two.mod");
    ASSERT_TRUE(l.Loaded) << l.Problem;
    Song& song = *l.Loaded;
    const double total = song.Facts().TotalSeconds;
    const double inf = std::numeric_limits<double>::infinity();
    for (double s : {std::nan(""), inf, -inf, -5.0, 0.0, total, total + 100, 1e300}) {
        SCOPED_TRACE(s);
        song.Seek(s, [] { return false; });
        SongPosition p;
        song.Position(p);
        EXPECT_GE(p.Seconds, 0);
        EXPECT_LE(p.Seconds, total);
        EXPECT_LE(p.Seconds + double(RenderRest(song, total)) / SampleRate, total + 0.05);
    }
}

// A module that claims hours (a damaged speed byte, as real ones do) plays two hours, as
// an AdLib song does, and the render of it ends there.
TEST(ModuleTimeline, AModuleClaimingHoursPlaysTwo) {
    songgen::Bytes mod = songgen::MakeMod(songgen::MakeTune(3), "Slow");
    mod[950] = 128;
    for (std::size_t o = 0; o < 128; ++o) mod[952 + o] = 0;
    for (std::size_t row = 0; row < 64; ++row) {
        std::uint8_t* cell = &mod[Header + (row * 4 + 3) * 4];
        if ((cell[2] & 0x0F) == 0xD) cell[2] &= 0xF0, cell[3] = 0;  // no early break: 64 rows
    }
    mod[Header + 3 * 4 + 2] = 0x0F, mod[Header + 3 * 4 + 3] = 0x1F;  // speed 31
    mod[Header + 2 * 4 + 2] = 0x0F, mod[Header + 2 * 4 + 3] = 0x20;  // 32 BPM: 2.4 s a row, 5.5 h
    TempDir dir;
    WriteFile(dir / "slow.mod", std::string(mod.begin(), mod.end()));
    LoadOutcome l = LoadModuleSong(dir / "slow.mod");
    ASSERT_TRUE(l.Loaded) << l.Problem;
    Song& song = *l.Loaded;
    EXPECT_DOUBLE_EQ(song.Facts().TotalSeconds, 2 * 60 * 60);
    ASSERT_TRUE(song.Seek(2 * 60 * 60 - 10, [] { return false; }));
    SongPosition p;
    song.Position(p);
    EXPECT_NEAR(p.Seconds + double(RenderRest(song, 7200)) / SampleRate, 7200, 0.01);
}

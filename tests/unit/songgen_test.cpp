// The generated songs, rendered by the bundled player.
#include <gtest/gtest.h>

#include "tool_run.h"

using namespace toolrun;

namespace {

ToolRun Gen(const TempDir& dir, const std::string& kind, const std::string& file, const std::string& seed = "") {
    std::vector<std::string> argv = {"quirnet-songgen", kind, dir / file};
    if (!seed.empty()) argv.insert(argv.end(), {"--seed", seed});
    return RunTool(dir.Path, Tool("quirnet-songgen"), argv);
}

struct SongCase {
    const char* Kind;
    const char* File;
    const char* Bank;      // the bank kind to write beside it, or nullptr
    const char* BankFile;  // under the name the player looks for
};

const SongCase SongCases[] = {
    {"rol", "song.rol", "bnk", "standard.bnk"},
    {"mus", "song.mus", "snd", "song.snd"},
    {"mod", "song.mod", nullptr, nullptr},
};

}  // namespace

// Several seeds each, so every melody instrument of the banks is heard at least once; each
// of the first seconds is measured, since a tune that falls silent half way is a fault too.
TEST(SongGen, EverySongRendersAudibly) {
    for (const SongCase& c : SongCases) {
        for (int seed = 1; seed <= 6; ++seed) {
            SCOPED_TRACE(std::string(c.Kind) + " seed " + std::to_string(seed));
            TempDir dir;
            ASSERT_TRUE(Gen(dir, c.Kind, c.File, std::to_string(seed)).Exited(0));
            if (c.Bank) {
                ASSERT_TRUE(Gen(dir, c.Bank, c.BankFile).Exited(0));
            }
            // Rendered by the bundled player, into the folder itself.
            const char* as = std::string(c.Kind) == "mod"   ? "trak.exe"
                             : std::string(c.Kind) == "rol" ? "playrol.exe"
                                                            : "play.exe";
            ASSERT_EQ(symlink(Tool("quirnet-player").c_str(), (dir / as).c_str()), 0);
            std::vector<std::string> argv = {as, c.File};
            if (std::string(c.Kind) == "mus") argv.push_back(c.BankFile);
            ToolRun r = RunTool(dir.Path, dir / as, argv, EnvWith({{"QUIRNET_RENDER_DIR", dir.Path}}));
            ASSERT_TRUE(r.Exited(0)) << r.Out << r.Err;
            ASSERT_EQ(rename((dir / "song.wav").c_str(), (dir / "out.wav").c_str()), 0);
            WavLoudness w = MeasureWav(dir / "out.wav");
            ASSERT_TRUE(w.Valid);
            EXPECT_GT(w.Seconds, 2.0);
            EXPECT_LT(w.Seconds, 10.0);
            EXPECT_GT(w.Rms, 0.01);
            for (int second = 0; second < 3; ++second)
                EXPECT_GT(MeasureWav(dir / "out.wav", second, 1).Rms, 0.005) << "second " << second;
        }
    }
}

TEST(SongGen, SongsFollowTheirSeedOrName) {
    TempDir dir;
    for (const char* kind : {"rol", "mus", "mod"}) {
        SCOPED_TRACE(kind);
        std::string ext = std::string(".") + kind;
        // The tune without the title, which follows the file name.
        auto tune = [&](const std::string& name) {
            std::size_t title = ext == ".mod" ? 20 : ext == ".mus" ? 36 : 0;
            return ReadFile(dir / (name + ext)).substr(title);
        };
        ASSERT_TRUE(Gen(dir, kind, "a1" + ext, "7").Exited(0));
        ASSERT_TRUE(Gen(dir, kind, "a2" + ext, "7").Exited(0));
        ASSERT_TRUE(Gen(dir, kind, "b" + ext, "8").Exited(0));
        ASSERT_TRUE(Gen(dir, kind, "alpha" + ext).Exited(0));
        ASSERT_TRUE(Gen(dir, kind, "beta" + ext).Exited(0));
        EXPECT_FALSE(tune("a1").empty());
        EXPECT_EQ(tune("a1"), tune("a2"));
        EXPECT_NE(tune("a1"), tune("b"));
        EXPECT_NE(tune("alpha"), tune("beta"));
    }
}

TEST(SongGen, RefusesWhatItCannotDo) {
    TempDir dir;
    ToolRun unknown = Gen(dir, "xm", "a.xm");
    EXPECT_TRUE(unknown.Exited(2));
    EXPECT_NE(unknown.Err.find("usage"), std::string::npos);
    EXPECT_TRUE(Gen(dir, "mod", "a.mod", "seven").Exited(2));
    ToolRun noFolder = Gen(dir, "mod", "missing/a.mod");
    EXPECT_TRUE(noFolder.Exited(1));
    EXPECT_NE(noFolder.Err.find("cannot write"), std::string::npos);
    EXPECT_FALSE(Exists(dir / "a.xm"));
}

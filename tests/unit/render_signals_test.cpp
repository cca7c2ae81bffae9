// A render broken off by any ending signal leaves nothing in the render folder but what was
// there, with a terminal or without one (a job runner, setsid, ssh without a tty).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "player/out/sound_out.h"
#include "songs.h"
#include "tool_run.h"

using namespace toolrun;

namespace {

// songgen's ROL made one long note a voice (32 000 ticks: an hour of song, some half a
// minute of rendering).
std::string LongRol() {
    songgen::Bytes song = songgen::MakeRol(songgen::MakeTune(1));
    std::string b(song.begin(), song.begin() + 209);
    auto u16 = [&](unsigned v) { b += static_cast<char>(v & 0xFF), b += static_cast<char>(v >> 8); };
    const char* names[] = {"PIANO1", "BASS1"};
    for (std::size_t v = 0; v < 9; ++v) {
        const bool used = v < 2;
        b += std::string(15, '\0');
        u16(used ? 32000 : 0);
        if (used) u16(48 + 4 * static_cast<unsigned>(v)), u16(32000);
        b += std::string(15, '\0');
        u16(used ? 1 : 0);
        if (used) {
            u16(0);
            std::string name = names[v];
            name.resize(9, '\0');
            b += name + std::string(3, '\0');
        }
        for (int k = 0; k < 2; ++k) b += std::string(15, '\0'), u16(0);
    }
    return b;
}

struct Render : ::testing::Test {
    TempDir Songs, Out;
    void SetUp() override {
        // A run started in the background inherits SIGINT and SIGQUIT ignored, and the player
        // rightly keeps an ignored signal ignored: the players here start from the defaults.
        signal(SIGINT, SIG_DFL);
        signal(SIGQUIT, SIG_DFL);
        ASSERT_EQ(symlink(Tool("quirnet-player").c_str(), (Songs / "playrol.exe").c_str()), 0);
        ToolRun r = RunTool(Songs.Path, Tool("quirnet-songgen"), {"quirnet-songgen", "bnk", Songs / "standard.bnk"});
        ASSERT_TRUE(r.Exited(0)) << r.Err;
        WriteFile(Songs / "long.rol", LongRol());
    }
    std::vector<std::string> Env() { return EnvWith({{"QUIRNET_RENDER_DIR", Out.Path}}); }
};

// How the process ended: 128 + the signal (SIGTERM, SIGHUP) or the signal's own end.
bool EndedBy(int status, int signal) {
    return (WIFEXITED(status) && WEXITSTATUS(status) == 128 + signal) ||
           (WIFSIGNALED(status) && WTERMSIG(status) == signal);
}

const int EndingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGALRM, SIGPIPE};

}  // namespace

TEST_F(Render, EveryEndingSignalWithoutATerminalLeavesNothingBehind) {
    for (int sig : EndingSignals) {
        SCOPED_TRACE(strsignal(sig));
        WriteFile(Out / "long.wav", "an older render");
        int null = open("/dev/null", O_RDWR | O_CLOEXEC);
        pid_t pid =
            StartChild(Songs.Path, Songs / "playrol.exe", {"playrol.exe", "long.rol"}, Env(), "", null, null, null);
        close(null);
        ASSERT_GT(pid, 0);
        const bool rendering = WaitFor(5000, [&] { return Listing(Out.Path).size() == 2; });
        kill(pid, sig);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(rendering) << "the render's temporary file never appeared";
        EXPECT_TRUE(EndedBy(status, sig)) << status;
        EXPECT_EQ(Listing(Out.Path), std::vector<std::string>{"long.wav"});
        EXPECT_EQ(ReadFile(Out / "long.wav"), "an older render");
    }
}

TEST_F(Render, EveryEndingSignalOnATerminalLeavesNothingBehind) {
    for (int sig : EndingSignals) {
        SCOPED_TRACE(strsignal(sig));
        PtyChild child;
        ASSERT_TRUE(child.Start(Songs.Path, Songs / "playrol.exe", {"playrol.exe", "long.rol"}, Env()));
        ASSERT_TRUE(WaitFor(5000, [&] { return Listing(Out.Path).size() == 1; }));
        ASSERT_TRUE(WaitFor(5000, [&] { return !(child.Modes().c_lflag & ECHO); }));
        kill(child.Pid, sig);
        int status = 0;
        ASSERT_TRUE(child.WaitEnd(5000, status));
        // A Ctrl-C from outside is the player's break: it ends as SIGINT would.
        EXPECT_TRUE(EndedBy(status, sig)) << status;
        EXPECT_EQ(Listing(Out.Path), std::vector<std::string>{});
        termios t = child.Modes();
        EXPECT_TRUE((t.c_lflag & ECHO) && (t.c_lflag & ICANON));
    }
}

// A WAV header counts at most 4 GB: a render that would pass its bound stops with the reason
// and leaves nothing; one that reaches it exactly has a header that agrees with its size.
TEST(WavBound, ARenderStopsBeforeItsHeaderWouldDisagree) {
    using namespace player;
    EXPECT_LE(MaxWavDataBytes + 36, 0xFFFFFFFFull);
    EXPECT_GT(MaxWavDataBytes, 7200ull * SampleRate * 4) << "two hours of song fit";
    TempDir dir;
    std::vector<std::int16_t> frames(2 * 1000, 7);
    std::string why;
    auto out = OpenWavOut(dir.Path, "song.wav", why, 4000 * 4);
    ASSERT_TRUE(out) << why;
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(out->Write(frames.data(), 1000, why)) << why;
    EXPECT_FALSE(out->Write(frames.data(), 1, why));
    EXPECT_EQ(why, "The song is too long to be written to a WAV file: a render stops at 4 GB.");
    EXPECT_EQ(out->Written(), 4000u);
    ASSERT_TRUE(out->Close(true, why)) << why;
    std::string wav = ReadFile(dir / "song.wav");
    ASSERT_EQ(wav.size(), 44u + 4000 * 4);
    auto u32 = [&](std::size_t at) {
        return std::uint32_t(std::uint8_t(wav[at])) | std::uint32_t(std::uint8_t(wav[at + 1])) << 8 |
               std::uint32_t(std::uint8_t(wav[at + 2])) << 16 | std::uint32_t(std::uint8_t(wav[at + 3])) << 24;
    };
    EXPECT_EQ(u32(4), wav.size() - 8);
    EXPECT_EQ(u32(40), wav.size() - 44);

    // The player's loop breaks off on the failure: nothing but the old file is left.
    out = OpenWavOut(dir.Path, "song.wav", why, 4000 * 4);
    ASSERT_TRUE(out) << why;
    ASSERT_TRUE(out->Write(frames.data(), 1000, why));
    EXPECT_FALSE(out->Write(frames.data(), 3001, why));
    ASSERT_TRUE(out->Close(false, why));
    EXPECT_EQ(Listing(dir.Path), std::vector<std::string>{"song.wav"});
    EXPECT_EQ(ReadFile(dir / "song.wav"), wav);
}

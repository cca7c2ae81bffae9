// The player program over songs of our own, as the shell runs it: through the interpreter
// from the song's folder, under the names playrol.exe, play.exe and trak.exe, rendering to
// WAV files or playing to a private sound server that the tests start themselves.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "dosnames/dosname.h"
#include "player/song/song.h"
#include "pulse_server.h"
#include "songs.h"
#include "test_songs.h"
#include "tool_run.h"

using namespace toolrun;

namespace {

std::vector<std::string> TailWords(const std::string& tail) {
    std::vector<std::string> words = {"quirnet-cmd"};
    std::string w;
    for (char c : tail + " ") {
        if (c != ' ') {
            w += c;
        } else if (!w.empty()) {
            words.push_back(w);
            w.clear();
        }
    }
    return words;
}

std::string Bytes(const songgen::Bytes& b) { return std::string(b.begin(), b.end()); }

// Every generated tune lasts its steps at a fifth of a second each, whatever its kind.
double ExpectedSeconds(const std::string& title) {
    return songgen::MakeTune(songgen::SeedFromName(title)).StepCount * 0.2;
}

// A ROL whose voices play one note each with the given instruments, in the header of a
// generated song.
std::string RolWithInstruments(const std::vector<std::string>& names, unsigned ticks = 30) {
    songgen::Bytes song = songgen::MakeRol(songgen::MakeTune(1));
    std::string b(song.begin(), song.begin() + 209);
    auto u16 = [&](unsigned v) { b += static_cast<char>(v & 0xFF), b += static_cast<char>(v >> 8); };
    for (std::size_t v = 0; v < 9; ++v) {
        bool used = v < names.size();
        b += std::string(15, '\0');
        u16(used ? ticks : 0);
        if (used) u16(48 + 4 * static_cast<unsigned>(v)), u16(ticks);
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

// A module that plays its pattern for ten minutes.
std::string LongModule(const std::string& title) {
    return Bytes(testsongs::LongMod(songgen::SeedFromName(title), title, 127));
}

class Player : public ::testing::Test {
protected:
    TempDir Songs, Render;

    void SetUp() override {
        for (const char* name : {"playrol.exe", "PLAY.EXE", "trak.exe"})
            ASSERT_EQ(symlink(Tool("quirnet-player").c_str(), (Songs / name).c_str()), 0);
    }
    void Gen(const std::string& kind, const std::string& file) {
        ToolRun r = RunTool(Songs.Path, Tool("quirnet-songgen"), {"quirnet-songgen", kind, Songs / file});
        ASSERT_TRUE(r.Exited(0)) << r.Err;
    }
    std::vector<std::string> Env(std::map<std::string, std::string> more = {}) {
        more.emplace("QUIRNET_RENDER_DIR", Render.Path);
        return EnvWith(more);
    }
    ToolRun Shell(const std::string& tail) { return RunTool(Songs.Path, Tool("quirnet-cmd"), TailWords(tail), Env()); }
    ToolRun As(const std::string& as, std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
        args.insert(args.begin(), as);
        return RunTool(Songs.Path, Songs / as, args, Env(env), 15000);
    }
    // Status 1 with one line on standard error naming the song and the reason, nothing rendered.
    void ExpectFailure(const ToolRun& r, const std::string& song, const std::string& reason) {
        EXPECT_TRUE(r.Exited(1)) << r.Status << " " << r.Err;
        EXPECT_NE(r.Err.find(": " + song + ": "), std::string::npos) << r.Err;
        EXPECT_NE(r.Err.find(reason), std::string::npos) << r.Err;
        EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
        EXPECT_EQ(r.Out, "");
        EXPECT_EQ(Listing(Render.Path), std::vector<std::string>{});
    }
    void ExpectSounding(const std::string& wav, double seconds) {
        WavLoudness w = MeasureWav(wav);
        ASSERT_TRUE(w.Valid) << wav;
        EXPECT_EQ(w.Bits, 16u);
        EXPECT_EQ(w.Channels, 2u);
        EXPECT_NEAR(w.Seconds, seconds, 0.1);
        // Each second sounds: a song that falls silent half way is a fault too.
        for (int s = 0; s + 1 <= seconds; ++s) EXPECT_GT(MeasureWav(wav, s, 1).Rms, 0.005) << "second " << s;
    }
};

}  // namespace

// Upper-case and mixed-case banks and a long module name, as the shell's tails give them.
TEST_F(Player, RendersEachKindFromTheShellsTailToItsLength) {
    Gen("rol", "song.rol");
    Gen("bnk", "Standard.Bnk");
    Gen("mus", "tune.mus");
    Gen("snd", "TUNE.SND");
    Gen("mod", "Monkey Island Theme.mod");
    const std::vector<std::string> before = Listing(Songs.Path);
    struct Case {
        const char* Tail;
        const char* Wav;
        const char* Title;
    } cases[] = {
        {" /c playrol.exe SONG.rol > NUL", "song.wav", "song"},
        {" /c play.exe TUNE.mus TUNE.snd > NUL", "tune.wav", "tune"},
        {" /c trak.exe MONKEY~1.mod", "Monkey Island Theme.wav", "Monkey Island Theme"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Tail);
        ToolRun r = Shell(c.Tail);
        EXPECT_TRUE(r.Exited(0)) << r.Err;
        EXPECT_EQ(r.Out, "");
        EXPECT_EQ(r.Err, "");
        ExpectSounding(Render / c.Wav, ExpectedSeconds(c.Title));
    }
    EXPECT_EQ(Listing(Songs.Path), before);  // nothing written into the song's folder
    EXPECT_EQ(Listing(Render.Path), (std::vector<std::string>{"Monkey Island Theme.wav", "song.wav", "tune.wav"}));
}

TEST_F(Player, FindsTheBankByItsDosNameAndSaysWhatIsWrongWithIt) {
    Gen("rol", "song.rol");
    Gen("mus", "tune.mus");
    songgen::Bytes bnk = songgen::MakeBnk(), snd = songgen::MakeSnd();
    struct Case {
        const char* Name;
        std::function<void(const std::string& folder)> Make;  // lays the bank out in folder
        const char* Reason;                                   // empty: the song renders
    };
    auto file = [](const char* name, std::string bytes) {
        return [=](const std::string& folder) { WriteFile(folder + "/" + name, bytes); };
    };
    const Case rolCases[] = {
        {"STANDARD.BNK", file("STANDARD.BNK", Bytes(bnk)), ""},
        {"standard.bnk", file("standard.bnk", Bytes(bnk)), ""},
        {"Standard.Bnk", file("Standard.Bnk", Bytes(bnk)), ""},
        {"missing", [](const std::string&) {}, "STANDARD.BNK is not in the song's folder"},
        {"not a bank", file("standard.bnk", std::string(600, '\x01')), "STANDARD.BNK is not an instrument bank"},
        {"cut bank", file("standard.bnk", Bytes(bnk).substr(0, 40)), "STANDARD.BNK is not an instrument bank"},
        {"FIFO", [](const std::string& f) { mkfifo((f + "/standard.bnk").c_str(), 0644); },
         "STANDARD.BNK is not a regular file"},
        {"folder", [](const std::string& f) { mkdir((f + "/STANDARD.BNK").c_str(), 0755); },
         "STANDARD.BNK is not a regular file"},
    };
    for (const Case& c : rolCases) {
        SCOPED_TRACE(c.Name);
        TempDir folder;
        ASSERT_EQ(symlink(Tool("quirnet-player").c_str(), (folder / "playrol.exe").c_str()), 0);
        WriteFile(folder / "song.rol", ReadFile(Songs / "song.rol"));
        c.Make(folder.Path);
        ToolRun r = RunTool(folder.Path, folder / "playrol.exe", {"playrol.exe", "SONG.ROL"}, Env(), 15000);
        if (*c.Reason) {
            ExpectFailure(r, "SONG.ROL", c.Reason);
        } else {
            EXPECT_TRUE(r.Exited(0)) << r.Err;
            ExpectSounding(Render / "SONG.wav", ExpectedSeconds("song"));
            unlink((Render / "SONG.wav").c_str());
        }
    }
    // play.exe is told its timbre bank.
    WriteFile(Songs / "bad.snd", std::string(60, '\x01'));
    mkfifo((Songs / "fifo.snd").c_str(), 0644);
    Gen("snd", "other.snd");
    ExpectFailure(As("PLAY.EXE", {"TUNE.MUS", "TUNE.SND"}), "TUNE.MUS",
                  "The timbre bank TUNE.SND is not in the folder ");
    ExpectFailure(As("PLAY.EXE", {"TUNE.MUS", "BAD.SND"}), "TUNE.MUS", "BAD.SND is not a timbre bank");
    ExpectFailure(As("PLAY.EXE", {"TUNE.MUS", "FIFO.SND"}), "TUNE.MUS", "FIFO.SND is not a regular file");
    ToolRun other = As("PLAY.EXE", {"TUNE.MUS", "OTHER.SND"});
    EXPECT_TRUE(other.Exited(0)) << other.Err;
    ExpectSounding(Render / "TUNE.wav", ExpectedSeconds("tune"));
}

// A missing bank's box names the folder looked in by its DOS name, also when the player
// runs inside it as the shell starts it; a MUS's bank is looked for where its word says.
TEST_F(Player, MissingBankNamesTheFolderItWasLookedIn) {
    Gen("rol", "song.rol");
    Gen("mus", "tune.mus");
    TempDir root;
    const std::string music = root / "music", adlib = root / "music/adlib";
    ASSERT_EQ(mkdir(music.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(adlib.c_str(), 0755), 0);
    for (const char* as : {"playrol.exe", "play.exe"})
        ASSERT_EQ(symlink(Tool("quirnet-player").c_str(), (adlib + "/" + as).c_str()), 0);
    WriteFile(adlib + "/song.rol", ReadFile(Songs / "song.rol"));
    WriteFile(adlib + "/tune.mus", ReadFile(Songs / "tune.mus"));
    struct Case {
        std::string Cwd, As;
        std::vector<std::string> Args;
        std::string Song, Reason;
    } cases[] = {
        {adlib,
         "playrol.exe",
         {"SONG.ROL"},
         "SONG.ROL",
         "The instrument bank STANDARD.BNK is not in the song's folder ADLIB."},
        {music,
         "playrol.exe",
         {"adlib/SONG.ROL"},
         "SONG.ROL",
         "The instrument bank STANDARD.BNK is not in the song's folder ADLIB."},
        {adlib,
         "play.exe",
         {"TUNE.MUS", "TUNE.SND"},
         "TUNE.MUS",
         "The timbre bank TUNE.SND is not in the folder ADLIB."},
        {music, "play.exe", {"adlib/TUNE.MUS"}, "TUNE.MUS", "The timbre bank TUNE.SND is not in the folder MUSIC."},
        {music,
         "play.exe",
         {"adlib/TUNE.MUS", "adlib/other.snd"},
         "TUNE.MUS",
         "The timbre bank OTHER.SND is not in the folder ADLIB."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Cwd + ": " + c.Args[0]);
        std::vector<std::string> argv{c.As};
        argv.insert(argv.end(), c.Args.begin(), c.Args.end());
        ExpectFailure(RunTool(c.Cwd, adlib + "/" + c.As, argv, Env(), 15000), c.Song, c.Reason);
    }
}

TEST_F(Player, RolNamesTheInstrumentsItsBankLacksAndPlaysTheRest) {
    Gen("bnk", "standard.bnk");
    WriteFile(Songs / "some.rol", RolWithInstruments({"PIANO1", "GHOST1", "BASS1", "ghost2", "GHOST1"}));
    WriteFile(Songs / "none.rol", RolWithInstruments({"GHOST1", "GHOST2"}));
    ToolRun some = As("playrol.exe", {"SOME.ROL"});
    EXPECT_TRUE(some.Exited(0)) << some.Err;
    EXPECT_NE(some.Err.find("SOME.ROL: STANDARD.BNK lacks these instruments: GHOST1, ghost2."), std::string::npos)
        << some.Err;
    EXPECT_EQ(std::count(some.Err.begin(), some.Err.end(), '\n'), 1) << some.Err;
    EXPECT_GT(MeasureWav(Render / "SOME.wav").Rms, 0.01);
    unlink((Render / "SOME.wav").c_str());

    ExpectFailure(As("playrol.exe", {"NONE.ROL"}), "NONE.ROL",
                  "STANDARD.BNK holds none of the song's instruments: GHOST1, GHOST2.");
}

TEST_F(Player, CutAndRandomSongsGiveTheLoadMessage) {
    Gen("rol", "song.rol");
    Gen("bnk", "standard.bnk");
    Gen("mus", "tune.mus");
    Gen("snd", "tune.snd");
    Gen("mod", "mod.mod");
    std::string random;
    std::uint32_t x = 12345;
    for (int i = 0; i < 4000; ++i) random += static_cast<char>((x = x * 1103515245 + 12345) >> 24);
    struct Case {
        const char* As;
        const char* Source;
        std::size_t Keep;  // bytes of the real song kept; 0: random bytes instead
        const char* Kind;
    } cases[] = {
        {"playrol.exe", "song.rol", 400, "ROL"}, {"playrol.exe", "song.rol", 100, "ROL"},
        {"playrol.exe", "song.rol", 0, "ROL"},   {"PLAY.EXE", "tune.mus", 120, "MUS"},
        {"PLAY.EXE", "tune.mus", 0, "MUS"},      {"trak.exe", "mod.mod", 1083, "module"},
        {"trak.exe", "mod.mod", 0, "module"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Source) + " " + std::to_string(c.Keep));
        std::string ext = std::string(c.Source).substr(std::string(c.Source).rfind('.'));
        std::string bytes = c.Keep ? ReadFile(Songs / c.Source).substr(0, c.Keep) : random;
        ASSERT_LT(bytes.size(), ReadFile(Songs / c.Source).size() + (c.Keep ? 0 : 4000));
        WriteFile(Songs / ("bad" + ext), bytes);
        std::vector<std::string> args = {"BAD" + ext};
        if (ext == ".mus") args.push_back("TUNE.SND");
        ExpectFailure(As(c.As, args), "BAD" + dosname::Upper(ext),
                      std::string("The song does not load: it is damaged or not a ") + c.Kind);
    }
    mkfifo((Songs / "fifo.mod").c_str(), 0644);
    ExpectFailure(As("trak.exe", {"FIFO.MOD"}), "FIFO.MOD", "The song is not a regular file");
    ExpectFailure(As("trak.exe", {"NOSUCH.MOD"}), "NOSUCH.MOD", "The song cannot be found");
    ToolRun wrong = RunTool(Songs.Path, Tool("quirnet-player"), {"quirnet-player", "MOD.MOD"}, Env());
    EXPECT_TRUE(wrong.Exited(1));
    EXPECT_NE(wrong.Err.find("start me as playrol.exe"), std::string::npos) << wrong.Err;
}

// After each case the render folder holds exactly what it should.
TEST_F(Player, RenderReplacesOnlyByAWholeFileAndNeverThroughALink) {
    Gen("mod", "tune.mod");
    WriteFile(Songs / "bad.mod", std::string(1000, 'x'));
    const std::string victim = Songs / "victim.txt";
    WriteFile(victim, "keep me");
    const std::string oldWav = "an older render";
    {
        SCOPED_TRACE("a link planted under the final name");
        ASSERT_EQ(symlink(victim.c_str(), (Render / "tune.wav").c_str()), 0);
        ToolRun r = As("trak.exe", {"tune.mod"});
        EXPECT_TRUE(r.Exited(0)) << r.Err;
        struct stat st;
        ASSERT_EQ(lstat((Render / "tune.wav").c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(ReadFile(victim), "keep me");
        EXPECT_EQ(Listing(Render.Path), std::vector<std::string>{"tune.wav"});
        ExpectSounding(Render / "tune.wav", ExpectedSeconds("tune"));
    }
    {
        SCOPED_TRACE("an existing WAV and a failing song");
        WriteFile(Render / "bad.wav", oldWav);
        ToolRun r = As("trak.exe", {"bad.mod"});
        EXPECT_TRUE(r.Exited(1));
        EXPECT_EQ(ReadFile(Render / "bad.wav"), oldWav);
        EXPECT_EQ(Listing(Render.Path), (std::vector<std::string>{"bad.wav", "tune.wav"}));
    }
    {
        SCOPED_TRACE("a relative folder and a missing one");
        ToolRun r = As("trak.exe", {"tune.mod"}, {{"QUIRNET_RENDER_DIR", "out/wav"}});
        EXPECT_TRUE(r.Exited(0)) << r.Err;
        EXPECT_EQ(Listing(Songs / "out/wav"), std::vector<std::string>{"tune.wav"});
    }
    {
        SCOPED_TRACE("a folder that cannot be made");
        ToolRun r = As("trak.exe", {"tune.mod"}, {{"QUIRNET_RENDER_DIR", victim + "/sub"}});
        EXPECT_TRUE(r.Exited(1));
        EXPECT_NE(r.Err.find("cannot be made"), std::string::npos) << r.Err;
    }
    {
        SCOPED_TRACE("a full disk");
        WriteFile(Render / "tune.wav", oldWav);
        // A file size limit of 64 KiB makes the writes fail part way, as a full disk would.
        std::vector<std::string> argv = {"sh", "-c", "ulimit -f 128 && exec \"$0\" \"$@\"", Songs / "trak.exe",
                                         "tune.mod"};
        ToolRun r = RunTool(Songs.Path, "/bin/sh", argv, Env(), 15000);
        EXPECT_TRUE(r.Exited(1)) << r.Status;
        EXPECT_NE(r.Err.find("The WAV file cannot be written"), std::string::npos) << r.Err;
        EXPECT_EQ(ReadFile(Render / "tune.wav"), oldWav);
        EXPECT_EQ(Listing(Render.Path), (std::vector<std::string>{"bad.wav", "tune.wav"}));
    }
}

// Esc, SIGTERM and SIGHUP in the middle of a render (of an hour-long ROL, some half a minute
// of work): the old file stays, no part of the new one is left, the terminal is handed back.
TEST_F(Player, BrokenOffRenderLeavesTheOldFile) {
    Gen("bnk", "standard.bnk");
    WriteFile(Songs / "long.rol", RolWithInstruments({"PIANO1", "BASS1"}, 32000));
    struct Case {
        const char* Name;
        int Signal;  // 0: Esc typed
        int Code;
    } cases[] = {{"Esc", 0, 0}, {"SIGTERM", SIGTERM, 128 + SIGTERM}, {"SIGHUP", SIGHUP, 128 + SIGHUP}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteFile(Render / "long.wav", "an older render");
        PtyChild child;
        ASSERT_TRUE(child.Start(Songs.Path, Songs / "playrol.exe", {"playrol.exe", "long.rol"}, Env()));
        // Rendering: the temporary file is there.
        ASSERT_TRUE(WaitFor(5000, [&] { return Listing(Render.Path).size() == 2; }));
        ASSERT_TRUE(WaitFor(5000, [&] { return !(child.Modes().c_lflag & ECHO); }));
        if (c.Signal)
            kill(child.Pid, c.Signal);
        else
            child.Type("\x1b");
        int status = 0;
        ASSERT_TRUE(child.WaitEnd(3000, status));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.Code) << status;
        EXPECT_EQ(ReadFile(Render / "long.wav"), "an older render");
        EXPECT_EQ(Listing(Render.Path), std::vector<std::string>{"long.wav"});
        termios t = child.Modes();
        EXPECT_TRUE((t.c_lflag & ECHO) && (t.c_lflag & ICANON));
    }
}

namespace {

// Playing to a real sound server: a private PulseAudio, and a private PipeWire, with a null
// sink, recorded from its monitor.
class LivePlayer : public Player, public ::testing::WithParamInterface<testpulse::ServerKind> {
protected:
    testpulse::PulseServer* Server() const { return testpulse::SharedServer(GetParam()); }
    testpulse::Recorder Record;

    void SetUp() override {
        Player::SetUp();
        ASSERT_NE(Server(), nullptr) << "the private " << testpulse::ServerName(GetParam()) << " did not start";
        ASSERT_TRUE(Record.Start(*Server()));
    }
    std::vector<std::string> LiveEnv() {
        std::map<std::string, std::string> env = {{"QUIRNET_RENDER_DIR", ""}};
        for (const auto& [k, v] : Server()->ClientEnv()) env[k] = v;
        return EnvWith(env);
    }
};

bool Gone(pid_t pid) {
    std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    std::size_t close = stat.rfind(')');
    return stat.empty() || (close != std::string::npos && stat.size() > close + 2 && stat[close + 2] == 'Z');
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Servers, LivePlayer, ::testing::ValuesIn(testpulse::BothServers), testpulse::ServerParamName);

// A second and a half of each kind: still playing then (at its own pace, not rendered away
// in a moment), and heard throughout; SIGTERM ends it as the shell would.
TEST_P(LivePlayer, EachKindIsHeardWhileItPlays) {
    Gen("rol", "song.rol");
    Gen("bnk", "standard.bnk");
    Gen("mus", "tune.mus");
    Gen("snd", "tune.snd");
    Gen("mod", "mod.mod");
    struct Case {
        const char* As;
        std::vector<std::string> Args;
    } cases[] = {{"playrol.exe", {"SONG.ROL"}}, {"PLAY.EXE", {"TUNE.MUS", "TUNE.SND"}}, {"trak.exe", {"MOD.MOD"}}};
    const int playMs = 1500;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.As);
        std::size_t from = Record.Frames();
        std::vector<std::string> argv = c.Args;
        argv.insert(argv.begin(), c.As);
        ToolRun r = RunTool(Songs.Path, Songs / c.As, argv, LiveEnv(), 20000, playMs);
        // Without a terminal to hand back, the signal's own end will do.
        const bool termed = r.Exited(128 + SIGTERM) || (WIFSIGNALED(r.Status) && WTERMSIG(r.Status) == SIGTERM);
        EXPECT_TRUE(termed) << "not playing after " << playMs << " ms: " << r.Status << " " << r.Err;
        EXPECT_EQ(r.Err, "");
        Record.Pump(300);
        EXPECT_GT(Record.Rms(from, Record.Frames()), 0.01);
        EXPECT_GT(Record.PeakBlockRms(from, Record.Frames()), 0.03);
    }
}

TEST_P(LivePlayer, EscSilencesAtOnce) {
    WriteFile(Songs / "long.mod", LongModule("long"));
    PtyChild child;
    ASSERT_TRUE(child.Start(Songs.Path, Songs / "trak.exe", {"trak.exe", "long.mod"}, LiveEnv()));
    ASSERT_TRUE(Record.WaitForSound(0.02, 5000));
    // A key's sequence starting with Esc does not end the song.
    child.Type("\x1b[A");
    Record.Pump(400);
    int status = 0;
    EXPECT_FALSE(child.WaitEnd(0, status));
    EXPECT_TRUE(Record.WaitForSound(0.02, 1000));

    Record.Pump(0);
    std::size_t atEsc = Record.Frames();
    child.Type("\x1b");
    ASSERT_TRUE(child.WaitEnd(2000, status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    Record.Pump(300);
    // The last 10 ms block with sound in it ends soon after the Esc.
    std::size_t lastSound = atEsc;
    for (std::size_t at = atEsc; at + testpulse::Rate / 100 <= Record.Frames(); at += testpulse::Rate / 100)
        if (Record.Rms(at, at + testpulse::Rate / 100) > 0.001) lastSound = at + testpulse::Rate / 100;
    double silentAfterMs = 1000.0 * static_cast<double>(lastSound - atEsc) / testpulse::Rate;
    std::printf("Esc to silence in the recording: %.0f ms\n", silentAfterMs);
    // Not the server's buffer (750 ms) played out.
    EXPECT_LT(silentAfterMs, 400);
}

TEST_P(LivePlayer, EndsWithItsParentKilledEitherWay) {
    WriteFile(Songs / "long.mod", LongModule("long"));
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    for (int sig : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(strsignal(sig));
        int pids[2];
        ASSERT_EQ(pipe(pids), 0);
        std::vector<std::string> env = LiveEnv();
        pid_t parent = fork();
        if (parent == 0) {
            pid_t player = fork();
            if (player == 0) {
                if (chdir(Songs.Path.c_str()) != 0) _exit(126);
                std::vector<std::string> argv = {"trak.exe", "long.mod"};
                std::vector<char*> av = CStrings(argv), ev = CStrings(env);
                execve((Songs / "trak.exe").c_str(), av.data(), ev.data());
                _exit(127);
            }
            ssize_t n = write(pids[1], &player, sizeof player);
            (void)n;
            pause();
            _exit(0);
        }
        close(pids[1]);
        pid_t player = -1;
        ASSERT_EQ(read(pids[0], &player, sizeof player), static_cast<ssize_t>(sizeof player));
        close(pids[0]);
        ASSERT_TRUE(Record.WaitForSound(0.02, 5000));
        kill(parent, sig);
        waitpid(parent, nullptr, 0);
        EXPECT_TRUE(WaitFor(2000, [&] { return Gone(player); }));
        waitpid(player, nullptr, WNOHANG);
        Record.Pump(300);
        EXPECT_LT(Record.PeakBlockRms(Record.Frames() - testpulse::Rate / 10, Record.Frames()), 0.001);
        kill(player, SIGKILL);
        waitpid(player, nullptr, 0);
    }
    prctl(PR_SET_CHILD_SUBREAPER, 0);
}

TEST_F(Player, NoSoundServerGivesTheMessageWithTheRenderHint) {
    Gen("mod", "mod.mod");
    ToolRun r = RunTool(Songs.Path, Songs / "trak.exe", {"trak.exe", "MOD.MOD"},
                        EnvWith({{"QUIRNET_RENDER_DIR", ""},
                                 {"SDL_AUDIODRIVER", "pulseaudio"},
                                 {"PULSE_SERVER", "unix:" + Songs / "no-server"}}));
    EXPECT_TRUE(r.Exited(1));
    EXPECT_NE(r.Err.find("MOD.MOD: No sound device or sound server can be opened"), std::string::npos) << r.Err;
    // The reason of every output tried, the sound server's first, also when the second one
    // failed only at its first sound.
    EXPECT_NE(r.Err.find("(PulseAudio: no sound server"), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find("QUIRNET_RENDER_DIR"), std::string::npos) << r.Err;
    EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
}

// Modules are rendered as float and converted here: eight samples a step, then one by one.
// Each value stands at every place of the buffer, so both ways are held to the same table.
TEST(ModulePcm, FloatBecomes16BitRoundedAndClipped) {
    struct Case {
        float In;
        std::int16_t Out;
    } cases[] = {{0.0f, 0},         {0.25f, 8192},       {-0.25f, -8192},          {1.0f, 32767},    {-1.0f, -32768},
                 {3.5f, 32767},     {-7.0f, -32768},     {1e30f, 32767},           {-1e30f, -32768}, {1.4f / 32768, 1},
                 {1.6f / 32768, 2}, {-1.6f / 32768, -2}, {32766.9f / 32768, 32767}};
    for (const Case& c : cases) {
        for (std::size_t n : {std::size_t{1}, std::size_t{8}, std::size_t{13}}) {
            std::vector<float> in(n, c.In);
            std::vector<std::int16_t> out(n, 99);
            player::ToPcm16(in.data(), out.data(), n);
            for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(out[i], c.Out) << c.In << " at " << i << " of " << n;
        }
    }
}

// A module with nothing to play ends with its box and status 1, as every failure does (no
// empty WAV).
TEST_F(Player, EmptyModuleGivesTheBox) {
    std::string empty = Bytes(songgen::MakeMod(songgen::MakeTune(5), "Empty"));
    empty[950] = 1;
    empty[952] = '\xFE';  // its one order is the skip mark
    WriteFile(Songs / "empty.mod", empty);
    ExpectFailure(As("trak.exe", {"EMPTY.MOD"}), "EMPTY.MOD", "The song holds no music.");
}

// A song too large for the memory the player may take gets its box too, never an abort.
TEST_F(Player, OutOfMemoryGivesTheBox) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#endif
    WriteFile(Songs / "big.mod", std::string(60u << 20, '\0'));
    ToolRun r = RunTool(Songs.Path, "/usr/bin/prlimit",
                        {"prlimit", "--as=" + std::to_string(48u << 20), Songs / "trak.exe", "BIG.MOD"}, Env(), 15000);
    ExpectFailure(r, "BIG.MOD", "There is not enough memory for the song.");
}

// QUIRNET_OPL chooses the emulator a render plays on too: each renders the song, each
// differently; a name that is none of them gets its box and renders nothing.
TEST_F(Player, TheOplEmulatorIsChosenByName) {
    Gen("rol", "song.rol");
    Gen("bnk", "standard.bnk");
    std::vector<std::string> renders;
    for (const char* chip : {"", "nuked", "WOODY", "ken", "satoh"}) {
        SCOPED_TRACE(chip);
        ToolRun r = As("playrol.exe", {"SONG.ROL"}, {{"QUIRNET_OPL", chip}});
        ASSERT_TRUE(r.Exited(0)) << r.Err;
        std::ifstream in(Render / "SONG.wav", std::ios::binary);
        renders.emplace_back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_GT(MeasureWav(Render / "SONG.wav").Rms, 0.01);
        ASSERT_EQ(unlink((Render / "SONG.wav").c_str()), 0);
    }
    EXPECT_EQ(renders[0], renders[1]) << "nuked is the default";
    for (std::size_t a = 1; a < renders.size(); ++a)
        for (std::size_t b = a + 1; b < renders.size(); ++b) EXPECT_NE(renders[a], renders[b]) << a << " " << b;
    for (const char* wrong : {"opl3", "nuked ", "\x1b[2J"}) {
        SCOPED_TRACE(wrong);
        ExpectFailure(As("playrol.exe", {"SONG.ROL"}, {{"QUIRNET_OPL", wrong}}), "SONG.ROL",
                      "which names no OPL emulator. It may be nuked, woody, ken or satoh");
    }
}

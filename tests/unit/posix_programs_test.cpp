#include "platform/posix/posix_programs.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "handoff/shell_page.h"
#include "platform/posix/posix_cmdline.h"
#include "platform/posix/posix_env.h"
#include "platform/posix/posix_files.h"
#include "posix_fixture.h"

namespace {

using posixtest::TempTree;

class FakeChildTerminal : public posix::ChildTerminal {
public:
    std::string TakeTypedAhead() override { return std::exchange(Typed, {}); }
    void GiveBackTypedAhead(std::string_view keys) override { GivenBack += keys; }
    void SuspendForChild() override { Log += "suspend;"; }
    void ResumeAfterChild() override { Log += "resume;"; }
    int ForegroundTerminal() override { return -1; }
    void ChildStarted(pid_t group, bool foreground) override {
        Groups.push_back(group);
        Running = group;
        EXPECT_FALSE(foreground);
    }
    void ChildEnded() override {
        Running = 0;
        ++Ended;
    }
    // As the user's fg would: the stopped group goes on.
    void ChildStopped() override {
        ++Stops;
        kill(-Running, SIGCONT);
    }
    bool InAlternateScreen() override { return Alternate; }
    bool PageOnDisplay(platform::Page& page) override {
        if (!Shown) return false;
        page = *Shown;
        return true;
    }
    bool Alternate = false;
    std::optional<platform::Page> Shown;  // the page on display, if any
    std::string Typed;                    // keys waiting for the next take
    std::string GivenBack;                // keys handed back to the shell
    std::string Log;
    std::vector<pid_t> Groups;
    pid_t Running = 0;
    int Ended = 0, Stops = 0;
};

std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

class PosixProgramsTest : public posixtest::PosixTest {
protected:
    void SetUp() override {
        PosixTest::SetUp();
        Out = T / "out.txt";
        Env.Set("QUIRNET_TEST_OUT", Out);
        Env.Set("QUIRNET_DRIVE_C", T.Dir("c"));
        Enter(T.Dir("work"));
    }
    // A program that writes what the shell script body prints to the output file.
    std::string Script(const std::string& name, const std::string& body, mode_t mode = 0755) {
        return T.File(name, "#!/bin/sh\n" + body + "\n", mode);
    }

    TempTree T;
    std::string Out;
    FakeChildTerminal Term;
};

TEST_F(PosixProgramsTest, TailReachesTheProgramAsItsWordsAndNoShellSeesIt) {
    std::string prog = Script("args.sh", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$QUIRNET_TEST_OUT\"");
    posix::PosixFiles fs;
    posix::PosixEnvironment env(fs);
    posix::PosixPrograms run(fs, Term, env);
    PathText dos(fs.DosPathOf(prog).View());
    ASSERT_EQ(dos.View().substr(dos.Length() - 8), "\\ARGS.SH");
    platform::TailText tail(" /c  $(touch pwned).mod a;b&c.rol it's `touch pwned2` \"q\"|x>y\t*.mod ");
    EXPECT_EQ(run.RunProgram(dos, tail), 0);
    EXPECT_EQ(Lines(Out), (std::vector<std::string>{"/c", "$(touch", "pwned).mod", "a;b&c.rol", "it's", "`touch",
                                                    "pwned2`", "\"q\"|x>y", "*.mod"}));
    for (const char* made : {"pwned", "pwned).mod", "pwned2", "pwned2`", "y", "c.rol"}) {
        EXPECT_FALSE(Exists(T / ("work/" + std::string(made)))) << made;
        EXPECT_FALSE(Exists(T / made)) << made;
    }
    EXPECT_EQ(Term.Log, "") << "the runner leaves the terminal to the vector calls";
}

TEST_F(PosixProgramsTest, ProgramRunsInTheCurrentDirectory) {
    std::string prog = Script("pwd.sh", "pwd > \"$QUIRNET_TEST_OUT\"");
    T.Dir("c/adlib");
    posix::PosixFiles fs;
    posix::PosixEnvironment env(fs);
    posix::PosixPrograms run(fs, Term, env);
    ASSERT_TRUE(fs.ChangeDir("C:\\ADLIB"));
    EXPECT_EQ(run.RunProgram(PathText(prog), ""), 0) << "a host path as COMSPEC may give one";
    EXPECT_EQ(Lines(Out), std::vector<std::string>{T / "c/adlib"});
}

TEST_F(PosixProgramsTest, OutcomeIsTheExitStatusOrAnErrorCode) {
    std::string seven = Script("seven.sh", "exit 7");
    std::string killed = Script("killed.sh", "kill -TERM $$");
    std::string plain = Script("plain.sh", "exit 0", 0644);
    posix::PosixFiles fs;
    posix::PosixEnvironment env(fs);
    posix::PosixPrograms run(fs, Term, env);
    EXPECT_EQ(run.RunProgram(fs.DosPathOf(seven).View(), " x"), 7);
    EXPECT_EQ(run.RunProgram(fs.DosPathOf(killed).View(), ""), 128 + SIGTERM);
    EXPECT_EQ(run.RunProgram(fs.DosPathOf(plain).View(), ""), posix::PosixPrograms::ExecFailed);
    EXPECT_EQ(run.RunProgram(PathText(T / "none.sh"), ""), posix::PosixPrograms::ExecFailed);
    EXPECT_EQ(run.RunProgram("C:\\NONE.EXE", ""), posix::PosixPrograms::FileNotFound);
    EXPECT_EQ(run.RunProgram("", " /c x"), posix::PosixPrograms::FileNotFound);
}

TEST_F(PosixProgramsTest, ChildRunsInAGroupOfItsOwnWithoutCoreFilesAndStopsWithTheShell) {
    // Field 5 of the stat line is the process group.
    std::string prog = Script("group.sh",
                              "set -- $(cat /proc/$$/stat)\n"
                              "echo \"$1 $5\" > \"$QUIRNET_TEST_OUT\"\n"
                              "ulimit -c >> \"$QUIRNET_TEST_OUT\"\n"
                              "kill -STOP $$\n"
                              "echo continued >> \"$QUIRNET_TEST_OUT\"");
    posix::PosixFiles fs;
    posix::PosixEnvironment env(fs);
    posix::PosixPrograms run(fs, Term, env);
    EXPECT_EQ(run.RunProgram(PathText(prog), ""), 0);
    ASSERT_EQ(Term.Groups.size(), 1u);
    const std::string pid = std::to_string(Term.Groups[0]);
    EXPECT_EQ(Lines(Out), (std::vector<std::string>{pid + " " + pid, "0", "continued"}));
    EXPECT_EQ(Term.Stops, 1);
    EXPECT_EQ(Term.Ended, 1);
    EXPECT_EQ(Term.Running, 0);
}

TEST_F(PosixProgramsTest, ChildGetsTheHostEnvironmentWithComspecAdded) {
    std::string prog =
        Script("env.sh", "printf '%s\\n' \"$COMSPEC\" \"$PATH\" \"$QUIRNET_TEST_OUT\" > \"$QUIRNET_TEST_OUT\"");
    posix::PosixFiles fs;
    Env.Set("PATH", "/usr/bin:/bin");
    for (std::optional<std::string> comspec :
         {std::optional<std::string>(), std::optional<std::string>("/opt/other-cmd")}) {
        Env.Set("COMSPEC", comspec);
        posix::PosixEnvironment env(fs);
        posix::PosixPrograms run(fs, Term, env);
        ASSERT_EQ(run.RunProgram(fs.DosPathOf(prog).View(), ""), 0);
        EXPECT_EQ(Lines(Out),
                  (std::vector<std::string>{comspec.value_or(posix::BundledInterpreter()), "/usr/bin:/bin", Out}));
    }
}

// A player's own screen must know whether it is inside the shell's alternate screen; a
// value the host left behind says nothing about this terminal.
TEST_F(PosixProgramsTest, ChildLearnsWhetherTheShellScreenIsInTheAlternateScreen) {
    std::string prog = Script("screen.sh", "printf '%s\\n' \"${QUIRNET_SCREEN-unset}\" > \"$QUIRNET_TEST_OUT\"");
    posix::PosixFiles fs;
    struct Case {
        std::optional<std::string> Host;
        bool Alternate;
        std::string Seen;
    } cases[] = {
        {std::nullopt, true, "alternate"},
        {std::nullopt, false, "unset"},
        {"alternate", false, "unset"},
        {"other", true, "alternate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Host.value_or("-") + (c.Alternate ? " alternate" : " normal"));
        Env.Set("QUIRNET_SCREEN", c.Host);
        Term.Alternate = c.Alternate;
        posix::PosixEnvironment env(fs);
        posix::PosixPrograms run(fs, Term, env);
        ASSERT_EQ(run.RunProgram(fs.DosPathOf(prog).View(), ""), 0);
        EXPECT_EQ(Lines(Out), std::vector<std::string>{c.Seen});
    }
}

// A player drawing over the shell's screen learns what that shows at the hand-over, so that
// its box can give the shell's cells back; a page the host left behind never reaches it.
TEST_F(PosixProgramsTest, ChildGetsTheShellsPageInsideTheAlternateScreenOnly) {
    std::string prog = Script("page.sh", "env | grep '^QUIRNET_PAGE' > \"$QUIRNET_TEST_OUT\"; true");
    posix::PosixFiles fs;
    platform::Page page{};
    page.At(1, 1) = platform::Cell{'Q', 0x1E};
    page.At(80, 25) = platform::Cell{0xDB, 0x07};
    const std::string ours = handoff::PageEntry(page);
    struct Case {
        const char* Name;
        std::optional<std::string> Host;  // QUIRNET_PAGE in the shell's own environment
        bool Alternate, Shown, HandOver;
        std::vector<std::string> Seen;
    } cases[] = {
        {"Shown", std::nullopt, true, true, true, {ours}},
        {"NotInTheAlternateScreen", std::nullopt, false, true, true, {}},
        {"NoPageOnDisplay", std::nullopt, true, false, true, {}},
        {"NoHandOver", std::nullopt, true, true, false, {}},
        {"HostileAlone", std::string(8000, '0'), true, false, true, {}},
        {"HostileUnderOurs", std::string(8000, '0'), true, true, true, {ours}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Env.Set("QUIRNET_PAGE", c.Host);
        posix::PosixEnvironment env(fs);
        posix::PosixPrograms run(fs, Term, env);
        Term.Alternate = c.Alternate;
        Term.Shown.reset();
        if (c.Shown) Term.Shown = page;
        if (c.HandOver) run.HandOverVectors();
        ASSERT_EQ(run.RunProgram(fs.DosPathOf(prog).View(), ""), 0);
        EXPECT_EQ(Lines(Out), c.Seen);
        if (c.HandOver) run.TakeBackVectors();
        // The page was the screen of that hand-over only.
        ASSERT_EQ(run.RunProgram(fs.DosPathOf(prog).View(), ""), 0);
        EXPECT_EQ(Lines(Out), std::vector<std::string>{});
    }
    Env.Set("QUIRNET_PAGE", std::nullopt);
    Term.Alternate = false;
    Term.Shown.reset();
}

// Ctrl-C during a run must reach the player, whatever the shell did with its own signals.
TEST_F(PosixProgramsTest, ChildGetsDefaultBreakSignalsAndNothingBlocked) {
    // exec: the shell itself blocks signals for a moment while it waits for a child.
    std::string prog = Script("sig.sh", "exec cat /proc/self/status > \"$QUIRNET_TEST_OUT\"");
    posix::PosixFiles fs;
    posix::PosixEnvironment env(fs);
    posix::PosixPrograms run(fs, Term, env);
    struct sigaction ignore {
    }, oldInt{}, oldQuit{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ignore, &oldInt);
    sigaction(SIGQUIT, &ignore, &oldQuit);
    sigset_t block, oldMask;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    sigaddset(&block, SIGTERM);
    sigprocmask(SIG_BLOCK, &block, &oldMask);
    int outcome = run.RunProgram(fs.DosPathOf(prog).View(), "");
    sigprocmask(SIG_SETMASK, &oldMask, nullptr);
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    ASSERT_EQ(outcome, 0);
    unsigned long long ignored = ~0ULL, blocked = ~0ULL;
    for (const std::string& line : Lines(Out)) {
        if (line.rfind("SigIgn:", 0) == 0) ignored = std::stoull(line.substr(7), nullptr, 16);
        if (line.rfind("SigBlk:", 0) == 0) blocked = std::stoull(line.substr(7), nullptr, 16);
    }
    auto bit = [](int sig) { return 1ULL << (sig - 1); };
    EXPECT_EQ(ignored & (bit(SIGINT) | bit(SIGQUIT)), 0u);
    EXPECT_EQ(blocked, 0u);
}

TEST_F(PosixProgramsTest, VectorsGoToTheTerminalAroundTheRun) {
    posix::PosixFiles fs;
    posix::PosixEnvironment env(fs);
    posix::PosixPrograms run(fs, Term, env);
    run.HandOverVectors();
    EXPECT_EQ(Term.Log, "suspend;");
    run.TakeBackVectors();
    EXPECT_EQ(Term.Log, "suspend;resume;");
}

// The keys the shell had not acted on go to the program it starts, once, in the one entry
// the shell writes; one the host set never reaches it. Keys no program took are the
// shell's again.
TEST_F(PosixProgramsTest, KeysTypedAheadGoToTheProgramInTheirOwnEntryOnly) {
    std::string prog = Script("keys.sh", "env | grep '^QUIRNET_KEYS' > \"$QUIRNET_TEST_OUT\"; true");
    posix::PosixFiles fs;
    std::string fifteen;
    for (int i = 0; i < 15; ++i) fifteen += "61";
    struct Case {
        const char* Name;
        std::optional<std::string> Host;  // QUIRNET_KEYS in the shell's own environment
        std::string Typed;
        bool HandOver;  // taken at the hand-over, else at the run
        std::vector<std::string> Seen;
    } cases[] = {
        {"Esc", std::nullopt, "\x1b", true, {"QUIRNET_KEYS=1B"}},
        {"UpAndALetter", std::nullopt, std::string("\0H", 2) + "q", false, {"QUIRNET_KEYS=004871"}},
        {"None", std::nullopt, "", true, {}},
        {"HostileAlone", "1B", "", true, {}},
        {"HostileUnderOurs", "1B1B", "q", true, {"QUIRNET_KEYS=71"}},
        {"Sixteen", std::nullopt, std::string(16, 'a'), true, {"QUIRNET_KEYS=" + fifteen}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Env.Set("QUIRNET_KEYS", c.Host);
        posix::PosixEnvironment env(fs);
        posix::PosixPrograms run(fs, Term, env);
        Term.Typed = c.Typed;
        Term.GivenBack.clear();
        if (c.HandOver) run.HandOverVectors();
        ASSERT_EQ(run.RunProgram(fs.DosPathOf(prog).View(), ""), 0);
        if (c.HandOver) run.TakeBackVectors();
        EXPECT_EQ(Lines(Out), c.Seen);
        EXPECT_EQ(Term.GivenBack, "") << "the program took them";
        // A second run finds none: they were for the first.
        ASSERT_EQ(run.RunProgram(fs.DosPathOf(prog).View(), ""), 0);
        EXPECT_EQ(Lines(Out), std::vector<std::string>{});
    }
    Env.Set("QUIRNET_KEYS", std::nullopt);

    // A hand-over with no program started in it, or one whose program is not there.
    posix::PosixEnvironment env(fs);
    posix::PosixPrograms run(fs, Term, env);
    Term.Typed = "\x1b";
    Term.GivenBack.clear();
    run.HandOverVectors();
    EXPECT_EQ(run.RunProgram(PathText(), ""), posix::PosixPrograms::FileNotFound);
    run.TakeBackVectors();
    EXPECT_EQ(Term.GivenBack, "\x1b");
    Term.GivenBack.clear();
    run.TakeBackVectors();
    EXPECT_EQ(Term.GivenBack, "") << "given back once";
}

TEST_F(PosixProgramsTest, EnvironmentShowsPathInDosFormAndNamesTheBundledInterpreter) {
    T.Dir("Long Folder Name");
    T.Dir("bin");
    posix::PosixFiles fs;
    std::string root = fs.DosPathOf(T.Root).Str();
    std::string path = "PATH=" + T / "Long Folder Name" + "::" + T / "bin" + ":";
    std::string home = "HOME=/home/ann";
    std::string lower = "path=/lower/case";
    char* envp[] = {home.data(), path.data(), lower.data(), nullptr};
    posix::PosixEnvironment env(fs, envp);
    ASSERT_EQ(env.EntryCount(), 4u);
    EXPECT_EQ(env.Entry(0), home);
    EXPECT_EQ(env.Entry(1), "PATH=" + root + "\\LONGFO~1;" + root + "\\BIN");
    EXPECT_EQ(env.Entry(2), lower);
    // The interpreter named within the 79 characters that the shell keeps of a path, and
    // leading to the bundled one when the shell starts it.
    std::string_view comspec = env.Entry(3);
    ASSERT_TRUE(comspec.starts_with("COMSPEC=/proc/self/fd/")) << comspec;
    EXPECT_LE(comspec.size() - 8, 79u);
    EXPECT_EQ(std::filesystem::canonical(std::string(comspec.substr(8))),
              std::filesystem::canonical(posix::BundledInterpreter()));
    EXPECT_EQ(env.ChildEntries(),
              (std::vector<std::string>{home, path, lower, "COMSPEC=" + posix::BundledInterpreter()}));

    std::string own = "COMSPEC=/bin/sh-like";
    char* withComspec[] = {own.data(), home.data(), nullptr};
    posix::PosixEnvironment kept(fs, withComspec);
    ASSERT_EQ(kept.EntryCount(), 2u);
    EXPECT_EQ(kept.Entry(0), own);
    EXPECT_EQ(kept.ChildEntries(), (std::vector<std::string>{own, home}));
}

// PATH is put in DOS form only when read, which is after the shell has moved on from the
// folder it started in: a relative folder still names the one below the start.
TEST_F(PosixProgramsTest, RelativePathFoldersAreTheStartFoldersWhenReadLater) {
    T.Dir("work/tools");
    T.Dir("c/tools");
    posix::PosixFiles fs;
    std::string path = "PATH=tools:/bin";
    char* envp[] = {path.data(), nullptr};
    posix::PosixEnvironment env(fs, envp);
    Enter(T / "c");
    ASSERT_TRUE(env.EntryCount() >= 1u);
    EXPECT_EQ(env.Entry(0), "PATH=" + fs.DosPathOf(T / "work/tools").Str() + ";" + fs.DosPathOf("/bin").Str());
    EXPECT_EQ(env.Entry(0), env.Entry(0));
    EXPECT_EQ(env.ChildEntries().front(), path);
}

// The arguments joined with one blank into a tail and read back word by word, as DOS
// gives a program its command line: quoting in the host's shell does not make one word.
TEST(PosixCommandWords, ArgumentsJoinedAndSplitAtBlanksAndControls) {
    struct Case {
        std::vector<std::string> Args;
        std::vector<std::string> Words;
    } cases[] = {
        {{}, {}},
        {{"-A -T"}, {"-A", "-T"}},
        {{" +a\t", "", "-t\n"}, {"+a", "-t"}},
        {{"x\x01y\x1f\x7fz"}, {"x", "y", "z"}},
        {{"\xC3\xA9+A", "HELP"}, {"\xC3\xA9+A", "HELP"}},  // bytes from 128 up are characters
        {{"   ", "\r"}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.Args;
        args.insert(args.begin(), "quirnet");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        EXPECT_EQ(posix::CommandWords(static_cast<int>(args.size()), argv.data()), c.Words)
            << testing::PrintToString(c.Args);
    }
}

TEST_F(PosixProgramsTest, CommandLineGivesTheArgumentsAndTheProgramsDosPath) {
    posix::PosixFiles fs;
    std::vector<std::string> words = {"build/quirnet", "+a", "HELP"};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix::PosixCommandLine args(3, argv.data(), fs);
    ASSERT_EQ(args.ArgCount(), 2u);
    EXPECT_EQ(args.Arg(0), "+a");
    EXPECT_EQ(args.Arg(1), "HELP");
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    LongText dos = args.ProgramPath();
    EXPECT_EQ(fs.HostPathOf(dos.View()), self) << dos.Str();
    // The shell itself, by its file name, is QUIRNET.
    std::string shell = std::string(QUIRNET_BUILD_DIR) + "/quirnet";
    ASSERT_TRUE(Exists(shell)) << "the unit tests are built after the shell";
    std::string shellDos = fs.DosPathOf(shell).Str();
    EXPECT_EQ(shellDos.substr(shellDos.size() - 8), "\\QUIRNET") << shellDos;
}

}  // namespace

// The shell enters the sound folder before the player runs: a relative render folder
// must still mean the folder the shell was started in.
TEST_F(PosixProgramsTest, RelativeRenderFolderIsTakenFromTheStartFolder) {
    std::string prog = Script("render.sh", "printf '%s\\n' \"${QUIRNET_RENDER_DIR-unset}\" > \"$QUIRNET_TEST_OUT\"");
    std::string start = T / "work";
    posix::PosixFiles fs;
    struct Case {
        std::optional<std::string> Value;
        std::string Seen;
    } cases[] = {
        {"renders", start + "/renders"}, {"../out/wav", start + "/../out/wav"},
        {"/abs/folder", "/abs/folder"},  {"", ""},
        {std::nullopt, "unset"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Seen);
        Env.Set("QUIRNET_RENDER_DIR", c.Value);
        // The environment is read, and the start folder taken, when the services are made.
        Enter(start);
        posix::PosixEnvironment env(fs);
        posix::PosixPrograms run(fs, Term, env);
        Enter(T.Dir("c/adlib"));
        ASSERT_EQ(run.RunProgram(fs.DosPathOf(prog).View(), ""), 0);
        EXPECT_EQ(Lines(Out), std::vector<std::string>{c.Seen});
    }
    EXPECT_EQ(posix::PosixPrograms::ChildEntry("QUIRNET_RENDER_DIRX=a", "/s"), "QUIRNET_RENDER_DIRX=a");
    EXPECT_EQ(posix::PosixPrograms::ChildEntry("QUIRNET_RENDER_DIR=a", "/"), "QUIRNET_RENDER_DIR=/a");
}

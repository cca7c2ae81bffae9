#include "platform/posix/posix_programs.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/posix/posix_cmdline.h"
#include "platform/posix/posix_env.h"
#include "platform/posix/posix_files.h"
#include "posix_fixture.h"

namespace {

using posixtest::TempTree;

class FakeChildTerminal : public posix::ChildTerminal {
public:
    void SuspendForChild() override { Log += "suspend;"; }
    void ResumeAfterChild() override { Log += "resume;"; }
    std::string Log;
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
    posix::PosixPrograms run(fs, Term);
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
    posix::PosixPrograms run(fs, Term);
    ASSERT_TRUE(fs.ChangeDir("C:\\ADLIB"));
    EXPECT_EQ(run.RunProgram(PathText(prog), ""), 0) << "a host path as COMSPEC may give one";
    EXPECT_EQ(Lines(Out), std::vector<std::string>{T / "c/adlib"});
}

TEST_F(PosixProgramsTest, OutcomeIsTheExitStatusOrAnErrorCode) {
    std::string seven = Script("seven.sh", "exit 7");
    std::string killed = Script("killed.sh", "kill -TERM $$");
    std::string plain = Script("plain.sh", "exit 0", 0644);
    posix::PosixFiles fs;
    posix::PosixPrograms run(fs, Term);
    EXPECT_EQ(run.RunProgram(fs.DosPathOf(seven).View(), " x"), 7);
    EXPECT_EQ(run.RunProgram(fs.DosPathOf(killed).View(), ""), 128 + SIGTERM);
    EXPECT_EQ(run.RunProgram(fs.DosPathOf(plain).View(), ""), posix::PosixPrograms::ExecFailed);
    EXPECT_EQ(run.RunProgram(PathText(T / "none.sh"), ""), posix::PosixPrograms::ExecFailed);
    EXPECT_EQ(run.RunProgram("C:\\NONE.EXE", ""), posix::PosixPrograms::FileNotFound);
    EXPECT_EQ(run.RunProgram("", " /c x"), posix::PosixPrograms::FileNotFound);
}

TEST_F(PosixProgramsTest, ChildGetsTheHostEnvironmentWithComspecAdded) {
    std::string prog = Script("env.sh", "printf '%s\\n' \"$COMSPEC\" \"$PATH\" \"$QUIRNET_TEST_OUT\" > \"$QUIRNET_TEST_OUT\"");
    posix::PosixFiles fs;
    posix::PosixPrograms run(fs, Term);
    Env.Set("PATH", "/usr/bin:/bin");
    Env.Set("COMSPEC", std::nullopt);
    ASSERT_EQ(run.RunProgram(fs.DosPathOf(prog).View(), ""), 0);
    EXPECT_EQ(Lines(Out), (std::vector<std::string>{posix::BundledInterpreter(), "/usr/bin:/bin", Out}));
    Env.Set("COMSPEC", "/opt/other-cmd");
    ASSERT_EQ(run.RunProgram(fs.DosPathOf(prog).View(), ""), 0);
    EXPECT_EQ(Lines(Out), (std::vector<std::string>{"/opt/other-cmd", "/usr/bin:/bin", Out}));
}

// Ctrl-C during a run must reach the player, whatever the shell did with its own signals.
TEST_F(PosixProgramsTest, ChildGetsDefaultBreakSignalsAndNothingBlocked) {
    // exec: the shell itself blocks signals for a moment while it waits for a child.
    std::string prog = Script("sig.sh", "exec cat /proc/self/status > \"$QUIRNET_TEST_OUT\"");
    posix::PosixFiles fs;
    posix::PosixPrograms run(fs, Term);
    struct sigaction ignore {}, oldInt {}, oldQuit {};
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
    posix::PosixPrograms run(fs, Term);
    run.HandOverVectors();
    EXPECT_EQ(Term.Log, "suspend;");
    run.TakeBackVectors();
    EXPECT_EQ(Term.Log, "suspend;resume;");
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
    std::string comspec = "COMSPEC=" + fs.DosPathOf(posix::BundledInterpreter()).Str();
    ASSERT_EQ(env.EntryCount(), 4u);
    EXPECT_EQ(env.Entry(0), home);
    EXPECT_EQ(env.Entry(1), "PATH=" + root + "\\LONGFO~1;" + root + "\\BIN");
    EXPECT_EQ(env.Entry(2), lower);
    EXPECT_EQ(env.Entry(3), comspec);
    // The interpreter beside the program is what the DOS name leads back to.
    if (Exists(posix::BundledInterpreter())) {
        EXPECT_EQ(fs.HostPathOf(comspec.substr(8)), posix::BundledInterpreter());
    }

    std::string own = "COMSPEC=/bin/sh-like";
    char* withComspec[] = {own.data(), home.data(), nullptr};
    posix::PosixEnvironment kept(fs, withComspec);
    ASSERT_EQ(kept.EntryCount(), 2u);
    EXPECT_EQ(kept.Entry(0), own);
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
    if (Exists(shell)) {
        std::string shellDos = fs.DosPathOf(shell).Str();
        EXPECT_EQ(shellDos.substr(shellDos.size() - 8), "\\QUIRNET") << shellDos;
    }
}

}  // namespace

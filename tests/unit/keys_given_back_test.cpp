// Keys the shell held for a program go back to the shell when the program cannot be started:
// no one else read them.
#include "platform/posix/posix_programs.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

#include "platform/posix/posix_env.h"
#include "platform/posix/posix_files.h"
#include "posix_fixture.h"

namespace {

class HeldKeysTerminal : public posix::ChildTerminal {
public:
    std::string TakeTypedAhead() override { return std::exchange(Typed, {}); }
    void GiveBackTypedAhead(std::string_view keys) override { GivenBack += keys; }
    void SuspendForChild() override {}
    void ResumeAfterChild() override {}
    int ForegroundTerminal() override { return -1; }
    void ChildStarted(pid_t, bool) override {}
    void ChildEnded() override {}
    void ChildStopped() override {}
    bool InAlternateScreen() override { return false; }
    std::string Typed, GivenBack;
};

class KeysGivenBack : public posixtest::PosixTest {
protected:
    void SetUp() override {
        PosixTest::SetUp();
        Env.Set("QUIRNET_DRIVE_C", T.Dir("c"));
        Enter(T.Dir("work"));
    }
    posixtest::TempTree T;
    HeldKeysTerminal Term;
};

}  // namespace

TEST_F(KeysGivenBack, WhenTheProgramCannotBeStarted) {
    const struct {
        const char* Name;
        std::string Body;
        mode_t Mode;
        bool Starts;
    } rows[] = {
        {"not executable", "#!/bin/sh\ntrue\n", 0644, false},
        {"no such interpreter", "#!/nonexistent/sh\ntrue\n", 0755, false},
        {"not a program",
         "\x7f"
         "ELF garbage",
         0755, false},
        {"a program that runs", "#!/bin/sh\ntrue\n", 0755, true},
    };
    posix::PosixFiles fs;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Name);
        const std::string prog = T.File("prog.exe", r.Body, r.Mode);
        posix::PosixEnvironment env(fs);
        posix::PosixPrograms run(fs, Term, env);
        Term.Typed = std::string("q\x1b", 2) + std::string("\0H", 2);
        Term.GivenBack.clear();
        run.HandOverVectors();
        const int outcome = run.RunProgram(fs.DosPathOf(prog).View(), "");
        run.TakeBackVectors();
        if (r.Starts) {
            EXPECT_EQ(outcome, 0);
            EXPECT_EQ(Term.GivenBack, "") << "the program took them";
        } else {
            EXPECT_EQ(outcome, posix::PosixPrograms::ExecFailed);
            EXPECT_EQ(Term.GivenBack, std::string("q\x1b", 2) + std::string("\0H", 2));
        }
    }
}

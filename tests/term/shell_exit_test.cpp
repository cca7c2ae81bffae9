// Every way out of the shell hands the terminal back as the user had it: the normal screen
// with its content, the cursor visible where it stood, the same terminal modes.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <string>

#include "pty_harness.h"
#include "shell_session.h"

namespace term {
namespace {

enum class Way { Esc, CtrlC, Term, Hangup };

struct ExitCase {
    const char* name;
    Way way;
    int status;
    const char* leftAtCursor;  // what the shell writes at the user's cursor on its way out
};

const ExitCase ExitCases[] = {
    {"Esc", Way::Esc, 0, ""},
    {"CtrlC", Way::CtrlC, 255, "^C"},
    {"Sigterm", Way::Term, 128 + SIGTERM, ""},
    {"Sighup", Way::Hangup, 128 + SIGHUP, ""},
};

void Leave(PtyTerminal& t, Way way, pid_t shell) {
    switch (way) {
    case Way::Esc: t.Send("\x1b"); break;
    case Way::CtrlC: t.Send("\x03"); break;
    case Way::Term: kill(shell, SIGTERM); break;
    case Way::Hangup: kill(shell, SIGHUP); break;
    }
}

void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.name; }

class ShellExit : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ShellExit, GivesTheTerminalBackAsItWas) {
    const ExitCase& c = GetParam();
    ASSERT_TRUE(std::filesystem::exists(ShellPath())) << ShellPath();
    ShellSandbox sandbox;
    const std::string marker = "quirnet-term: the user's screen";
    SttyWrap wrap(sandbox.Options(), SttyWrapOptions{marker, false});
    PtyTerminal t(wrap.Options());
    pid_t shell = wrap.ProgramPid(t.Pid());
    ASSERT_GT(shell, 0) << t.Dump();
    ASSERT_TRUE(WaitForShellTitle(t)) << t.Dump();
    EXPECT_TRUE(t.AltScreen());
    EXPECT_FALSE(t.CursorVisible());
    EXPECT_NE(wrap.SttyBefore(), "");

    Leave(t, c.way, shell);
    auto end = t.WaitExit();
    ASSERT_TRUE(end && end->IsExit(0)) << t.Dump();
    ASSERT_EQ(wrap.Status(), c.status) << t.Dump();

    EXPECT_FALSE(t.AltScreen());
    EXPECT_TRUE(t.CursorVisible());
    std::string expected = marker + "\n" + c.leftAtCursor + "\n" + std::string(23, '\n');
    EXPECT_EQ(t.ScreenText(), expected) << t.Dump();
    int cursorRow = std::string(c.leftAtCursor).empty() ? 1 : 2;
    EXPECT_EQ(t.Cursor(), (Position{cursorRow, 0})) << t.Dump();
    Cell pen = t.Pen();
    EXPECT_TRUE(pen.fg.isDefault && pen.bg.isDefault && !pen.bold && !pen.reverse && !pen.underline && !pen.blink)
        << "colours left behind";
    EXPECT_EQ(wrap.SttyAfter(), wrap.SttyBefore());
}

// A signal ends the shell through exit with 128 + its number, not by dying of it.
TEST_P(ShellExit, EndsWithItsOwnExitCode) {
    const ExitCase& c = GetParam();
    ASSERT_TRUE(std::filesystem::exists(ShellPath())) << ShellPath();
    ShellSandbox sandbox;
    PtyTerminal t(sandbox.Options());
    ASSERT_TRUE(WaitForShellTitle(t)) << t.Dump();
    Leave(t, c.way, t.Pid());
    auto end = t.WaitExit();
    ASSERT_TRUE(end) << t.Dump();
    EXPECT_TRUE(end->IsExit(c.status)) << end->Describe() << "\n" << t.Dump();
    EXPECT_FALSE(t.AltScreen());
    EXPECT_TRUE(t.CursorVisible());
    EXPECT_EQ(t.TrimmedRow(0), c.leftAtCursor) << t.Dump();
}

INSTANTIATE_TEST_SUITE_P(Ways, ShellExit, ::testing::ValuesIn(ExitCases),
                         [](const ::testing::TestParamInfo<ExitCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace term

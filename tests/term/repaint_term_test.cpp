// Whenever what the terminal shows is unknown to the shell (after a resize, after a stop and
// continue) the next frame repaints in full: a terminal that lost its content shows the
// shell screen whole again. The stop goes through a real job-control shell, as Ctrl-Z and fg
// would: stopped, the terminal is the user's, cooked and on its normal screen.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pty_harness.h"
#include "shell_checks.h"
#include "shell_session.h"

namespace term {
namespace {

// Every cell's text and PC attribute but the clock's row, which changes by itself.
std::vector<std::string> Picture(const PtyTerminal& t) {
    std::vector<std::string> rows;
    for (int row = 0; row < 25; ++row) {
        if (row == 4) continue;
        std::string line;
        for (int col = 0; col < 80; ++col) {
            Cell c = t.CellAt(row, col);
            line += c.text + static_cast<char>(CgaAttr(c) & 0xFF);
        }
        rows.push_back(line);
    }
    return rows;
}

void Demo(const ShellSandbox& box) {
    const std::string adlib = box.DriveC() + "/adlib";
    ASSERT_TRUE(std::filesystem::create_directory(adlib));
    ASSERT_TRUE(WriteBytes(adlib + "/one.rol", "1"));
    ASSERT_TRUE(WriteBytes(adlib + "/two.rol", "22"));
}

TEST(ShellRepaintTerm, AResizeRedrawsEveryCell) {
    ShellSandbox box;
    Demo(box);
    PtyTerminal t(box.Options());
    ASSERT_TRUE(WaitForStatusHeadings(t) && WaitForSelected(t, 1)) << t.Dump();
    const std::vector<std::string> before = Picture(t);
    ASSERT_EQ(ScreenFaults(t), "") << t.Dump();
    // A larger window that still shows the page where it was; the terminal lost it all.
    t.Scribble("\x1b[H\x1b[2Jlost");
    ASSERT_NE(Picture(t), before);
    t.Resize(26, 80);
    EXPECT_TRUE(t.WaitUntil([&] { return Picture(t) == before; }, Millis{5000})) << t.Dump();
    t.Resize(25, 80);
    ASSERT_TRUE(t.WaitUntil([&] { return ScreenFaults(t) == ""; }, Millis{5000})) << t.Dump();
    t.Send("\x1b");
    auto end = t.WaitExit();
    EXPECT_TRUE(end && end->IsExit(0)) << t.Dump();
}

// The shell under a job-control shell that tells when it stopped and continues it with fg
// once a line is typed.
StartOptions UnderJobControl(const ShellSandbox& box) {
    StartOptions o = box.Options();
    std::vector<std::string> argv = {"/bin/sh", "-c",
                                     "set -m; \"$@\"; echo \"stopped $?\"; read go; fg >/dev/null; "
                                     "echo \"ended $?\"; read go",
                                     "sh"};
    argv.insert(argv.end(), o.argv.begin(), o.argv.end());
    o.argv = argv;
    return o;
}

TEST(ShellRepaintTerm, StoppedItHandsTheTerminalBackAndContinuedItRepaintsInFull) {
    ShellSandbox box;
    Demo(box);
    PtyTerminal t(UnderJobControl(box));
    ASSERT_TRUE(WaitForStatusHeadings(t) && WaitForSelected(t, 1)) << t.Dump();
    pid_t shell = FindChildProcess(t.Pid(), ShellPath());
    ASSERT_GT(shell, 0) << t.Dump();
    t.Send("\x1b[B");
    ASSERT_TRUE(WaitForSelected(t, 2)) << t.Dump();
    const std::vector<std::string> before = Picture(t);

    kill(shell, SIGTSTP);
    ASSERT_TRUE(t.WaitForScreenText("stopped 148", Millis{5000})) << t.Dump();
    EXPECT_FALSE(t.AltScreen()) << t.Dump();
    EXPECT_TRUE(t.CursorVisible()) << t.Dump();
    EXPECT_TRUE(t.Cooked());
    Cell pen = t.Pen();
    EXPECT_TRUE(pen.fg.isDefault && pen.bg.isDefault) << "colours left behind";

    // fg: the shell takes the terminal again and draws the whole screen anew.
    t.Send("\r");
    ASSERT_TRUE(t.WaitUntil([&] { return t.AltScreen() && Picture(t) == before; }, Millis{5000})) << t.Dump();
    EXPECT_EQ(SettledScreenFaults(t), "") << t.Dump();
    EXPECT_FALSE(t.CursorVisible()) << t.Dump();
    EXPECT_FALSE(t.Cooked());
    // Its keys again, raw.
    t.Send("\x1b[A");
    EXPECT_TRUE(WaitForSelected(t, 1)) << t.Dump();
    t.Send("\x1b");
    EXPECT_TRUE(t.WaitForScreenText("ended 0", Millis{5000})) << t.Dump();
    EXPECT_FALSE(t.AltScreen());
    EXPECT_TRUE(t.Cooked());
    t.Send("\r");
    auto end = t.WaitExit();
    EXPECT_TRUE(end && end->IsExit(0)) << t.Dump();
}

}  // namespace
}  // namespace term

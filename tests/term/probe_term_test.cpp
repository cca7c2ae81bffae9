// A program other than the shell owns the terminal through tty, keys and display alone, as a
// player does: it draws a box over a screen it does not know and leaves the rest alone, reads
// raw keys, learns of an Esc before the Esc delay decides, and every way out hands the
// terminal back cooked with the cursor visible.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <vector>

#include "pty_harness.h"
#include "shell_checks.h"

namespace term {
namespace {

std::string ProbePath() { return std::string(QUIRNET_BUILD_DIR) + "/quirnet_term_probe"; }

// The user's screen first, then the probe; a job-control shell around it when asked.
StartOptions Probe(bool jobControl = false, const std::string& mode = "") {
    std::string script = "printf 'the user text\\n'; ";
    script += jobControl ? "set -m; \"$1\"; echo \"stopped $?\"; read go; fg >/dev/null; echo \"ended $?\"; read go"
                         : "exec \"$1\" $2";
    return StartOptions({"/bin/sh", "-c", script, "sh", ProbePath(), mode});
}

bool ShowsBox(const PtyTerminal& t) { return t.Text(8, 21, 5) == "PROBE"; }

void ExpectHandedBack(const PtyTerminal& t) {
    EXPECT_TRUE(t.Cooked());
    EXPECT_TRUE(t.CursorVisible()) << t.Dump();
    Cell pen = t.Pen();
    EXPECT_TRUE(pen.fg.isDefault && pen.bg.isDefault) << "colours left behind";
    EXPECT_EQ(t.TrimmedRow(0), "the user text") << t.Dump();
}

TEST(ProbeTerm, DrawsItsBoxOverTheScreenFoundAndEndsOnEsc) {
    PtyTerminal t(Probe());
    ASSERT_TRUE(t.WaitUntil([&] { return ShowsBox(t); })) << t.Dump();
    EXPECT_FALSE(t.AltScreen());
    EXPECT_FALSE(t.CursorVisible());
    EXPECT_FALSE(t.Cooked());
    EXPECT_EQ(t.TrimmedRow(0), "the user text") << t.Dump();
    EXPECT_EQ(CgaAttr(t.CellAt(7, 19)), 0x4F);
    EXPECT_EQ(CgaAttr(t.CellAt(11, 59)), 0x4F);
    EXPECT_FALSE(t.CellAt(7, 18).written) << "drawn outside its box";
    EXPECT_FALSE(t.CellAt(12, 19).written) << "drawn outside its box";

    t.Send("\x1b[B");
    EXPECT_TRUE(t.WaitForRowText(10, "                     key  80")) << t.Dump();
    // The Esc shows before the delay has told it from a sequence; then it ends the probe.
    t.Send("\x1b");
    ASSERT_TRUE(t.WaitUntil([&] { return t.Text(9, 21, 3) == "ESC"; })) << t.Dump();
    auto end = t.WaitExit();
    ASSERT_TRUE(end && end->IsExit(0)) << (end ? end->Describe() : "still running") << t.Dump();
    EXPECT_EQ(t.Text(10, 21, 7), "key  27") << t.Dump();
    ExpectHandedBack(t);
}

TEST(ProbeTerm, EndsBySignalWithTheTerminalHandedBack) {
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
        PtyTerminal t(Probe());
        ASSERT_TRUE(t.WaitUntil([&] { return ShowsBox(t); })) << t.Dump();
        t.Kill(signal);
        auto end = t.WaitExit();
        ASSERT_TRUE(end && end->IsExit(128 + signal)) << signal << ": " << (end ? end->Describe() : "running");
        ExpectHandedBack(t);
    }
}

TEST(ProbeTerm, StoppedItHandsBackAndContinuedItTakesRawKeysAndRedraws) {
    PtyTerminal t(Probe(true));
    ASSERT_TRUE(t.WaitUntil([&] { return ShowsBox(t); })) << t.Dump();
    pid_t probe = FindChildProcess(t.Pid(), ProbePath());
    ASSERT_GT(probe, 0);
    kill(probe, SIGTSTP);
    ASSERT_TRUE(t.WaitForScreenText("stopped 148", Millis{5000})) << t.Dump();
    EXPECT_TRUE(t.Cooked());
    EXPECT_TRUE(t.CursorVisible());
    t.Scribble("\x1b[9;22Hlost!");
    t.Send("\r");
    ASSERT_TRUE(t.WaitUntil([&] { return ShowsBox(t) && !t.Cooked(); }, Millis{5000})) << t.Dump();
    t.Send("x");
    EXPECT_TRUE(t.WaitForRowText(10, "                     key 120")) << t.Dump();
    t.Send("\x1b");
    EXPECT_TRUE(t.WaitForScreenText("ended 0", Millis{5000})) << t.Dump();
    EXPECT_TRUE(t.Cooked());
    t.Send("\r");
    EXPECT_TRUE(t.WaitExit());
}

// 1000 keys typed ahead and an Esc, all in one read: a reader that services the keyboard
// keeps the buffer's 15 keys and the Esc past them, and sees the Esc at once.
TEST(ProbeTerm, AServicedKeyboardLetsEscPastAThousandTypedAheadKeys) {
    PtyTerminal t(Probe(false, "service"));
    ASSERT_TRUE(t.WaitUntil([&] { return ShowsBox(t); })) << t.Dump();
    t.Send(std::string(1000, 'a') + "\x1b");
    ASSERT_TRUE(t.WaitUntil([&] { return t.Text(9, 21, 4) == "took"; })) << t.Dump();
    EXPECT_EQ(t.Text(9, 21, 15), "took 16 last 27") << t.Dump();
    t.Send("\x1b");
    auto end = t.WaitExit();
    ASSERT_TRUE(end && end->IsExit(0)) << (end ? end->Describe() : "still running") << t.Dump();
    ExpectHandedBack(t);
}

// Whatever waits, typed and not yet read, comes out as PC key bytes, a lone Esc included,
// and is gone for the reader.
TEST(ProbeTerm, TheKeysThatWaitAreHandedOverAsPcKeyBytes) {
    PtyTerminal t(Probe(false, "hand-over"));
    ASSERT_TRUE(t.WaitUntil([&] { return ShowsBox(t); })) << t.Dump();
    t.Send("x\x1b[1;5Aq\x1b[6~\x1b");
    ASSERT_TRUE(t.WaitUntil([&] { return t.Text(9, 21, 4) == "keys"; })) << t.Dump();
    EXPECT_EQ(t.Text(9, 21, 25), "keys 78 00 8d 71 00 51 1b") << t.Dump();
    EXPECT_EQ(t.Text(10, 21, 9), "none left") << t.Dump();
    t.Send("\x1b");
    auto end = t.WaitExit();
    ASSERT_TRUE(end && end->IsExit(0)) << (end ? end->Describe() : "still running") << t.Dump();
}

}  // namespace
}  // namespace term

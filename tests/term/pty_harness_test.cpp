// The harness itself, against small programs whose output is known, so that a failing shell
// test points at the shell and not at the terminal model.
#include "pty_harness.h"
#include "shell_session.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>

namespace term {
namespace {

StartOptions Sh(const std::string& script) { return StartOptions({"/bin/sh", "-c", script}); }

TEST(PtyHarness, ColoursAndAttributesOfCells) {
    PtyTerminal t(
        Sh("printf 'd\\033[31mR\\033[0m\\033[38;5;196mX\\033[48;2;1;2;3mY\\033[0m"
           "\\033[1;7mB\\033[0m\\033[94;42mG\\033[0m\\342\\224\\214\\n'"));
    ASSERT_TRUE(t.Started());
    auto status = t.WaitExit();
    ASSERT_TRUE(status && status->IsExit(0)) << t.Dump();

    EXPECT_EQ(t.TrimmedRow(0), "dRXYBG┌");
    Cell d = t.CellAt(0, 0);
    EXPECT_TRUE(d.fg.isDefault && d.bg.isDefault && !d.bold && !d.reverse);
    Cell red = t.CellAt(0, 1);
    EXPECT_TRUE(red.fg.IsIndex(1));
    EXPECT_TRUE(red.bg.isDefault);
    Cell x = t.CellAt(0, 2);
    EXPECT_TRUE(x.fg.IsIndex(196));
    EXPECT_TRUE(x.fg.IsRgb(0xFF, 0, 0));
    Cell y = t.CellAt(0, 3);
    EXPECT_TRUE(y.fg.IsIndex(196));
    EXPECT_FALSE(y.bg.isDefault);
    EXPECT_EQ(y.bg.index, -1);
    EXPECT_TRUE(y.bg.IsRgb(1, 2, 3));
    Cell b = t.CellAt(0, 4);
    EXPECT_TRUE(b.bold && b.reverse && b.fg.isDefault);
    Cell g = t.CellAt(0, 5);
    EXPECT_TRUE(g.fg.IsIndex(12));
    EXPECT_TRUE(g.bg.IsIndex(2));
    EXPECT_FALSE(g.bold);
    EXPECT_EQ(t.CellAt(0, 6).text, "┌");
    EXPECT_TRUE(t.CellAt(0, 6).written);
    EXPECT_FALSE(t.CellAt(0, 7).written);
    EXPECT_EQ(t.WrittenWidth(0), 7);
    EXPECT_EQ(t.Cursor(), (Position{1, 0}));
    EXPECT_TRUE(t.Pen().fg.isDefault && t.Pen().bg.isDefault && !t.Pen().bold);

    PtyTerminal left(Sh("printf '\\033[1;4;33;44mx'"));
    ASSERT_TRUE(left.WaitExit());
    Cell pen = left.Pen();
    EXPECT_TRUE(pen.bold && pen.underline && !pen.reverse && !pen.blink);
    EXPECT_TRUE(pen.fg.IsIndex(3) && pen.bg.IsIndex(4));
}

TEST(PtyHarness, WrittenBlanksAreTellableFromEmptyCells) {
    PtyTerminal t(Sh("printf 'ab   \\r\\n\\033[5Cz'"));
    ASSERT_TRUE(t.WaitExit());
    EXPECT_EQ(t.RowText(0).substr(0, 6), "ab    ");
    EXPECT_EQ(t.WrittenWidth(0), 5);
    EXPECT_EQ(t.TrimmedRow(1), "     z");
    EXPECT_FALSE(t.CellAt(1, 0).written);
    EXPECT_EQ(t.WrittenWidth(1), 6);
    EXPECT_EQ(t.Cursor(), (Position{1, 6}));
}

TEST(PtyHarness, AlternateScreenAndCursorVisibility) {
    // A full-screen program as tput describes it for this TERM: the normal screen comes back.
    PtyTerminal t(
        Sh("printf 'before\\n'; tput smcup; tput civis; printf 'ALT'; read x;"
           " tput cnorm; tput rmcup; exit 7"));
    // The switch keeps the cursor where it was and clears the alternate screen.
    ASSERT_TRUE(t.WaitUntil([&] { return t.AltScreen() && t.TrimmedRow(1) == "ALT"; })) << t.Dump();
    EXPECT_FALSE(t.CursorVisible());
    EXPECT_EQ(t.TrimmedRow(0), "");
    t.Send("\r");
    auto status = t.WaitExit();
    ASSERT_TRUE(status && status->IsExit(7)) << t.Dump();
    EXPECT_FALSE(t.AltScreen());
    EXPECT_TRUE(t.CursorVisible());
    EXPECT_TRUE(t.EverAltScreen());
    EXPECT_TRUE(t.EverCursorHidden());
    EXPECT_EQ(t.ScreenText(), "before\n" + std::string(24, '\n'));
    EXPECT_EQ(t.Cursor(), (Position{1, 0}));

    // A cursor hidden on the alternate screen stays hidden when the normal one comes back.
    PtyTerminal hidden(Sh("tput smcup; tput civis; tput rmcup"));
    ASSERT_TRUE(hidden.WaitExit());
    EXPECT_FALSE(hidden.AltScreen());
    EXPECT_FALSE(hidden.CursorVisible());
    PtyTerminal reset(Sh("printf '\\033[?1;25l\\033[?7;25;1h\\033[?25l\\033c'"));
    ASSERT_TRUE(reset.WaitExit());
    EXPECT_TRUE(reset.CursorVisible());
    EXPECT_TRUE(reset.EverCursorHidden());
}

TEST(PtyHarness, KeysReachAProgramInRawModeAndCtrlCInterruptsInCookedMode) {
    PtyTerminal raw(
        Sh("stty raw -echo; printf 'ready\\r\\n'; k=$(head -c 3 | od -An -tu1); stty sane;"
           " echo got $k"));
    ASSERT_TRUE(raw.WaitForRowText(0, "ready"));
    raw.Send(std::string("\x03\x1b", 2) + "q");
    auto status = raw.WaitExit();
    ASSERT_TRUE(status && status->IsExit(0)) << raw.Dump();
    EXPECT_EQ(raw.TrimmedRow(1), "got 3 27 113");

    PtyTerminal cooked(Sh("echo ready; exec sleep 10"));
    ASSERT_TRUE(cooked.WaitForRowText(0, "ready"));
    cooked.Send("\x03");
    auto interrupted = cooked.WaitExit();
    ASSERT_TRUE(interrupted) << cooked.Dump();
    EXPECT_TRUE(interrupted->IsSignal(SIGINT)) << interrupted->Describe();
}

TEST(PtyHarness, EnvironmentWorkingFolderAndTerminalType) {
    TempDir dir;
    StartOptions options =
        Sh("printf '%s|%s|%s|%s|%s' \"$TERM\" \"$QUIRNET_T\" \"$(pwd -P)\""
           " \"${QUIRNET_GONE-unset}\" \"$(stty size)\"");
    options.env = {{"QUIRNET_T", "value"}};
    options.unsetEnv = {"QUIRNET_GONE"};
    options.cwd = dir.Path;
    options.term = "vt100";
    options.rows = 30;
    options.cols = 100;
    setenv("QUIRNET_GONE", "set", 1);
    PtyTerminal t(options);
    unsetenv("QUIRNET_GONE");
    ASSERT_TRUE(t.WaitExit());
    EXPECT_EQ(t.TrimmedRow(0), "vt100|value|" + std::filesystem::canonical(dir.Path).string() + "|unset|30 100");
}

TEST(PtyHarness, ResizeReachesTheProgramAndTheScreen) {
    PtyTerminal t(
        Sh("trap 'echo winch' WINCH; stty -echo; printf 'ready\\n'; read x;"
           " stty size"));
    ASSERT_TRUE(t.WaitForRowText(0, "ready"));
    t.Resize(30, 100);
    ASSERT_TRUE(t.WaitForRowText(1, "winch")) << t.Dump();
    t.Send("\r");
    ASSERT_TRUE(t.WaitExit());
    EXPECT_EQ(t.Rows(), 30);
    EXPECT_EQ(t.TrimmedRow(2), "30 100") << t.Dump();
    EXPECT_EQ(t.RowText(29).size(), 100u);
}

TEST(PtyHarness, CountsBytesOverallAndInATimeWindow) {
    PtyTerminal t(Sh("stty -echo; printf aaaa; read x; printf bbbbbbbb; read x"));
    ASSERT_TRUE(t.WaitForRowText(0, "aaaa"));
    EXPECT_EQ(t.BytesDuring(Millis{150}), 0u);
    auto mark = Clock::now();
    t.Send("\r");
    ASSERT_TRUE(t.WaitForRowText(0, "aaaabbbbbbbb"));
    t.Pump(Millis{50});
    EXPECT_EQ(t.BytesReceivedSince(mark), 8u);
    EXPECT_EQ(t.BytesReceivedBetween(Clock::time_point{}, mark), 4u);
    EXPECT_EQ(t.BytesReceived(), 12u);
    EXPECT_EQ(t.Transcript(), "aaaabbbbbbbb");
    t.Send("\r");
    EXPECT_TRUE(t.WaitExit());
}

TEST(PtyHarness, WaitsAreBounded) {
    PtyTerminal t(StartOptions({"sleep", "10"}));
    auto start = Clock::now();
    EXPECT_FALSE(t.WaitForScreenText("never", Millis{200}));
    EXPECT_FALSE(t.WaitExit(Millis{200}));
    EXPECT_LT(Clock::now() - start, Millis{1000});
    t.Kill(SIGTERM);
    auto status = t.WaitExit();
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->IsSignal(SIGTERM));

    // Once the program is gone nothing can change, so a wait ends before its timeout.
    PtyTerminal quick(Sh("exit 3"));
    start = Clock::now();
    EXPECT_FALSE(quick.WaitForScreenText("never", Millis{2000}));
    EXPECT_LT(Clock::now() - start, Millis{1000});
    EXPECT_TRUE(quick.WaitExit()->IsExit(3));
}

TEST(PtyHarness, AProgramThatCannotStartEndsWith127) {
    PtyTerminal t(StartOptions({"/nonexistent/program"}));
    auto status = t.WaitExit();
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->IsExit(127));
    EXPECT_TRUE(t.WaitForScreenText("cannot execute /nonexistent/program"));
}

TEST(PtyHarness, AnsweredQueriesGoBackToTheProgram) {
    // A cursor position report, as curses programs ask for it.
    PtyTerminal t(
        Sh("stty raw -echo; printf '\\033[3;5H\\033[6n'; r=$(head -c 6 | od -An -c);"
           " stty sane; printf '\\r\\n%s' \"$r\""));
    auto status = t.WaitExit();
    ASSERT_TRUE(status && status->IsExit(0)) << t.Dump();
    EXPECT_NE(t.ScreenText().find("033   [   3   ;   5   R"), std::string::npos) << t.Dump();
}

TEST(SttyWrapHarness, SeesWhatAProgramLeavesInTheTerminal) {
    struct Case {
        std::vector<std::string> argv;
        bool sameStty;
        int status;
    };
    const Case cases[] = {
        {{"true"}, true, 0},
        {{"stty", "raw", "-echo"}, false, 0},
        {{"sh", "-c", "stty -icanon; stty icanon; exit 3"}, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argv.back());
        SttyWrap wrap(StartOptions{c.argv}, SttyWrapOptions{"marker line", false});
        PtyTerminal t(wrap.Options());
        auto status = t.WaitExit();
        ASSERT_TRUE(status && status->IsExit(0)) << t.Dump();
        EXPECT_EQ(wrap.Status(), c.status);
        ASSERT_NE(wrap.SttyBefore().find("columns 80"), std::string::npos) << wrap.SttyBefore();
        EXPECT_EQ(wrap.SttyBefore() == wrap.SttyAfter(), c.sameStty) << wrap.SttyAfter();
        EXPECT_EQ(t.TrimmedRow(0), "marker line");
        EXPECT_EQ(t.Cursor(), (Position{1, 0}));
        EXPECT_FALSE(wrap.StdoutExists());
    }
}

TEST(SttyWrapHarness, TheProgramsNameIsNeverPartOfTheScript) {
    TempDir dir;
    std::string odd = dir.Path + "/a b;$(touch pwned)'\"";
    std::filesystem::copy_file("/bin/echo", odd);
    SttyWrap wrap(StartOptions({odd, "x;y", "$HOME"}), SttyWrapOptions{"", true});
    PtyTerminal t(wrap.Options());
    ASSERT_TRUE(t.WaitExit());
    EXPECT_EQ(wrap.Status(), 0);
    EXPECT_EQ(wrap.Stdout(), "x;y $HOME\n");
    EXPECT_EQ(t.ScreenText(), std::string(25, '\n'));
    EXPECT_FALSE(std::filesystem::exists(dir.Path + "/pwned"));
}

TEST(SttyWrapHarness, FindsTheProgramSurvivesCtrlCAndReportsSignals) {
    SttyWrap wrap(StartOptions({"sleep", "10"}), SttyWrapOptions{});
    PtyTerminal t(wrap.Options());
    pid_t program = wrap.ProgramPid(t.Pid());
    ASSERT_GT(program, 0);
    EXPECT_NE(program, t.Pid());
    t.Send("\x03");
    auto status = t.WaitExit();
    ASSERT_TRUE(status && status->IsExit(0)) << t.Dump();
    EXPECT_EQ(wrap.Status(), 130);
    EXPECT_EQ(wrap.SttyBefore(), wrap.SttyAfter());

    SttyWrap killed(StartOptions({"sleep", "10"}), SttyWrapOptions{});
    PtyTerminal k(killed.Options());
    program = killed.ProgramPid(k.Pid());
    ASSERT_GT(program, 0);
    kill(program, SIGHUP);
    ASSERT_TRUE(k.WaitExit());
    EXPECT_EQ(killed.Status(), 128 + SIGHUP);
}

TEST(ShellSession, TerminalColoursReadBackAsPcAttributes) {
    // The 256-colour entries nearest to the PC's blue, brown, dark grey and yellow, then the
    // ANSI red on blue, bright cyan on magenta, and the terminal's own colours.
    PtyTerminal t(
        Sh("printf '\\033[38;5;19;48;5;130mA\\033[38;5;240;48;5;227mB"
           "\\033[31;44mC\\033[96;45mD\\033[0mE'"));
    ASSERT_TRUE(t.WaitExit());
    EXPECT_EQ(CgaAttr(t.CellAt(0, 0)), 0x61);
    EXPECT_EQ(CgaAttr(t.CellAt(0, 1)), 0xE8);
    EXPECT_EQ(CgaAttr(t.CellAt(0, 2)), 0x14);
    EXPECT_EQ(CgaAttr(t.CellAt(0, 3)), 0x5B);
    EXPECT_EQ(CgaAttr(t.CellAt(0, 4)), -1);
}

}  // namespace
}  // namespace term

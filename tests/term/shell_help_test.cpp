// The help text in a real terminal: written at the user's cursor like a teletype, on the
// normal screen, in the terminal's own colours, never through standard output.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "pty_harness.h"
#include "shell_session.h"
#include "shell_texts.h"

namespace term {
namespace {

struct HelpCase {
    const char* name;
    std::vector<std::string> args;
    int markerLines;  // lines on the screen before the shell starts
    bool redirectStdout;
};

constexpr int HelpLineCount = static_cast<int>(std::size(shelltext::HelpLines));

void PrintTo(const HelpCase& c, std::ostream* os) { *os << c.name; }

class ShellHelp : public ::testing::TestWithParam<HelpCase> {};

TEST_P(ShellHelp, IsWrittenAtTheCursorOnTheNormalScreen) {
    const HelpCase& c = GetParam();
    ASSERT_TRUE(std::filesystem::exists(ShellPath())) << ShellPath();
    ShellSandbox sandbox;
    std::string marker;
    for (int i = 0; i < c.markerLines; ++i) {
        marker += (i > 0 ? "\n" : "") + std::string("marker ") + std::to_string(i);
    }
    SttyWrap wrap(sandbox.Options(c.args), SttyWrapOptions{marker, c.redirectStdout});
    PtyTerminal t(wrap.Options());
    auto end = t.WaitExit();
    ASSERT_TRUE(end && end->IsExit(0)) << t.Dump();
    ASSERT_EQ(wrap.Status(), 0) << t.Dump();

    // The last line end on the bottom row scrolls the screen up.
    int scroll = std::max(0, c.markerLines + HelpLineCount - (t.Rows() - 1));
    for (int i = scroll; i < c.markerLines; ++i) {
        EXPECT_EQ(t.TrimmedRow(i - scroll), "marker " + std::to_string(i)) << t.Dump();
    }
    int first = c.markerLines - scroll;
    for (int i = 0; i < HelpLineCount; ++i) {
        int row = first + i;
        SCOPED_TRACE("help line " + std::to_string(i + 1) + ", screen row " + std::to_string(row + 1));
        const std::string_view line = shelltext::HelpLines[i];
        EXPECT_EQ(t.TrimmedRow(row), line) << t.Dump();
        EXPECT_EQ(t.WrittenWidth(row), static_cast<int>(line.size())) << t.Dump();
        for (int col = 0; col < t.Cols(); ++col) {
            Cell cell = t.CellAt(row, col);
            ASSERT_TRUE(cell.fg.isDefault && cell.bg.isDefault && !cell.bold && !cell.reverse && !cell.underline &&
                        !cell.blink)
                << "column " << col + 1 << " is not in the terminal's default colours";
        }
    }
    for (int row = first + HelpLineCount; row < t.Rows(); ++row) {
        EXPECT_EQ(t.WrittenWidth(row), 0) << "row " << row + 1 << "\n" << t.Dump();
    }
    EXPECT_EQ(t.Cursor(), (Position{first + HelpLineCount, 0}));

    // Nothing of the full screen happened, and the terminal is as it was.
    EXPECT_FALSE(t.EverAltScreen());
    EXPECT_FALSE(t.EverCursorHidden());
    EXPECT_TRUE(t.CursorVisible());
    EXPECT_EQ(wrap.SttyAfter(), wrap.SttyBefore());
    if (c.redirectStdout) {
        EXPECT_TRUE(wrap.StdoutExists());
        EXPECT_EQ(wrap.Stdout(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Requests, ShellHelp,
                         ::testing::Values(HelpCase{"QuestionMark", {"?"}, 1, false},
                                           HelpCase{"StdoutToAFile", {"?"}, 1, true},
                                           HelpCase{"HelpAtTheBottomScrolls", {"HELP"}, 20, false},
                                           HelpCase{"AfterSwitchesAnyCase", {"+A", "-t", "Help", "-a"}, 3, true}),
                         [](const ::testing::TestParamInfo<HelpCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace term

// The shell's Linux conventions without a controlling terminal: --help, --version and the
// help request answered on standard output, anything else refused in one line.
#include <gtest/gtest.h>

#include "platform/posix/usage.h"
#include "shell_texts.h"
#include "tool_run.h"

using namespace toolrun;

namespace {

std::string HelpLines() {
    std::string text;
    for (std::string_view line : shelltext::HelpLines) text += std::string(line) + "\n";
    return text;
}

TEST(ShellWithoutTerminal, AnswersHelpAndVersionOnStandardOutputAndRefusesTheRest) {
    struct Case {
        std::vector<std::string> Args;
        int Code;
        std::string Out;  // "" also for a refusal, whose one line is on standard error
    } cases[] = {
        {{"--help"}, 0, std::string(posix::UsageText)},
        {{"--version"}, 0, "quirnet 1.51\n"},
        {{"-A", "--version", "--help"}, 0, "quirnet 1.51\n"},  // the first of the two counts
        {{"+t", "--help", "?"}, 0, std::string(posix::UsageText)},
        {{"?"}, 0, HelpLines()},
        {{"hElP", "--bogus"}, 0, HelpLines()},
        {{"-a -t ?"}, 0, HelpLines()},  // one argument of three words
        {{}, 1, ""},
        {{"-A", "+T"}, 1, ""},
        {{"--HELP"}, 1, ""},
        {{"-?", "/?"}, 1, ""},
    };
    TempDir work;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.Args));
        std::vector<std::string> argv = c.Args;
        argv.insert(argv.begin(), "quirnet");
        ToolRun r = RunTool(work.Path, Tool("quirnet"), argv, EnvWith({{"COMSPEC", ""}}), 10000);
        EXPECT_TRUE(r.Exited(c.Code)) << r.Status << r.Err;
        EXPECT_EQ(r.Out, c.Out);
        if (c.Code == 0) {
            EXPECT_EQ(r.Err, "");
        } else {
            EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
            EXPECT_EQ(r.Err.rfind("quirnet: ", 0), 0u) << r.Err;
        }
    }
    EXPECT_TRUE(Listing(work.Path).empty()) << "nothing written";
}

}  // namespace

// The shell's Linux conventions without a controlling terminal: --help, --version and the
// help request answered on standard output, anything else refused in one line.
#include <gtest/gtest.h>

#include "shell_texts.h"
#include "tool_run.h"

using namespace toolrun;

namespace {

template <std::size_t N>
std::string Joined(const std::string_view (&lines)[N]) {
    std::string text;
    for (std::string_view line : lines) text += std::string(line) + "\n";
    return text;
}

TEST(ShellWithoutTerminal, AnswersHelpAndVersionOnStandardOutputAndRefusesTheRest) {
    struct Case {
        std::vector<std::string> Args;
        int Code;
        std::string Out;  // "" also for a refusal, whose one line is on standard error
    } cases[] = {
        {{"--help"}, 0, Joined(shelltext::UsageLines)},
        {{"--version"}, 0, "quirnet 1.51\n"},
        {{"-A", "--version", "--help"}, 0, "quirnet 1.51\n"},  // the first of the two counts
        {{"+t", "--help", "?"}, 0, Joined(shelltext::UsageLines)},
        {{"?"}, 0, Joined(shelltext::HelpLines)},
        {{"hElP", "--bogus"}, 0, Joined(shelltext::HelpLines)},
        {{"-a -t ?"}, 0, Joined(shelltext::HelpLines)},  // one argument of three words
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

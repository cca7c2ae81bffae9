// Names from the command line reach standard error with their control bytes escaped, and
// quirnet-cmd's redirections take a regular file or NUL only, without ever waiting.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "dosnames/shown_text.h"
#include "tool_run.h"

using namespace toolrun;

namespace {

bool HasControlBytes(const std::string& s) {
    for (unsigned char c : s)
        if ((c < 0x20 && c != '\n') || c == 0x7F) return true;
    return false;
}

}  // namespace

TEST(ShownText, EscapesWhatATerminalWouldObey) {
    const struct {
        std::string In, Out;
    } rows[] = {
        {"SONG.MOD", "SONG.MOD"},
        {"\x1b]0;title\x07.mod", "\\x1b]0;title\\x07.mod"},
        {"a\x1b[2Jb\r\n\t\x7f", "a\\x1b[2Jb\\x0d\\x0a\\x09\\x7f"},
        {"Caf\xc3\xa9 \xe2\x99\xab", "Caf\xc3\xa9 \xe2\x99\xab"},  // UTF-8 as it is
        {"\xc2\x9b"
         "2J",
         "\\xc2\\x9b2J"},  // C1 CSI in UTF-8
        {"\x9b"
         "2J \xff \xc3",
         "\\x9b2J \\xff \\xc3"},                                           // bytes of no character
        {"\xe0\x80\xaf \xed\xa0\x80", "\\xe0\\x80\\xaf \\xed\\xa0\\x80"},  // overlong, surrogate
        {std::string("nul\0x", 5), "nul\\x00x"},
    };
    for (const auto& r : rows) EXPECT_EQ(dosname::ShownText(r.In), r.Out);
}

TEST(ShownNames, PlayerAndInterpreterEscapeThemOnStandardError) {
    TempDir dir;
    ASSERT_EQ(symlink(Tool("quirnet-player").c_str(), (dir / "trak.exe").c_str()), 0);
    const std::string hostile = "\x1b]0;owned\x07\x1b[2J.mod";
    const std::vector<std::pair<std::string, std::vector<std::string>>> runs = {
        {dir / "trak.exe", {"trak.exe", hostile}},
        {Tool("quirnet-cmd"), {"quirnet-cmd", "/c", hostile}},
        {Tool("quirnet-cmd"), {"quirnet-cmd", "/c", "cat", "<", hostile}},
        {Tool("quirnet-cmd"), {"quirnet-cmd", "/c", "cat", ">", "/dev/null/" + hostile}},
        {Tool("quirnet-cmd"), {"quirnet-cmd", "/c", "cat", "><" + hostile}},
    };
    for (const auto& [program, argv] : runs) {
        SCOPED_TRACE(argv[1] + " " + argv.back());
        ToolRun r = RunTool(dir.Path, program, argv, EnvWith({{"QUIRNET_RENDER_DIR", dir.Path}}));
        EXPECT_TRUE(r.Exited(1)) << r.Err;
        EXPECT_FALSE(HasControlBytes(r.Err)) << r.Err;
        EXPECT_NE(r.Err.find("\\x1b]0;"), std::string::npos) << r.Err;
    }
}

// Each redirection that is no regular file is refused at once with what it is; the bound
// only tells "at once" from an open that waits for a writer that never comes.
TEST(CmdRedirections, OnlyAFileOrNulAndNeverAWait) {
    TempDir dir;
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0644), 0);
    ASSERT_EQ(mkdir((dir / "folder").c_str(), 0755), 0);
    WriteFile(dir / "in.txt", "words\n");
    const struct {
        std::vector<std::string> Tail;
        std::string Said;  // empty: it runs
    } rows[] = {
        {{"<", "pipe"}, "pipe: is a FIFO: a redirection takes a file or NUL"},
        {{">", "pipe"}, "pipe: is a FIFO: a redirection takes a file or NUL"},
        {{">>", "pipe"}, "pipe: is a FIFO: a redirection takes a file or NUL"},
        {{"<", "folder"}, "folder: is a folder: a redirection takes a file or NUL"},
        {{">", "folder"}, "folder: is a folder: a redirection takes a file or NUL"},
        {{"<", "/dev/zero"}, "/dev/zero: is a device: a redirection takes a file or NUL"},
        {{">", "/dev/full"}, "/dev/full: is a device: a redirection takes a file or NUL"},
        {{"<", "in.txt"}, ""},
        {{"<", "NUL"}, ""},
        {{">", "nul"}, ""},
        {{">", "out.txt"}, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Tail[0] + " " + row.Tail[1]);
        std::vector<std::string> argv = {"quirnet-cmd", "/c", "cat"};
        argv.insert(argv.end(), row.Tail.begin(), row.Tail.end());
        ToolRun r = RunTool(dir.Path, Tool("quirnet-cmd"), argv, EnvWith({}), 10000);
        if (row.Said.empty()) {
            EXPECT_TRUE(r.Exited(0)) << r.Err;
        } else {
            EXPECT_TRUE(r.Exited(1)) << r.Status << " " << r.Err;
            EXPECT_EQ(r.Err, "quirnet-cmd: " + row.Said + "\n");
        }
    }
    EXPECT_EQ(ReadFile(dir / "out.txt"), "");
}

// The conventions and the installed program in a real terminal: --help and --version
// write to standard output and never take the screen; quirnet installed in a folder far
// deeper than the 79 characters the shell keeps of a path, with COMSPEC unset, still
// starts its bundled interpreter and plays.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pty_harness.h"
#include "shell_session.h"
#include "song_drive.h"

namespace term {
namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

TEST(ConventionsTerm, HelpAndVersionGoToStandardOutputAndLeaveTheScreenAlone) {
    ShellSandbox sandbox;
    for (const char* word : {"--help", "--version"}) {
        for (bool redirect : {true, false}) {
            SCOPED_TRACE(std::string(word) + (redirect ? " > file" : " on the terminal"));
            SttyWrap wrap(sandbox.Options({"+A", word}), SttyWrapOptions{"marker", redirect});
            PtyTerminal t(wrap.Options());
            auto end = t.WaitExit();
            ASSERT_TRUE(end && end->IsExit(0)) << t.Dump();
            EXPECT_EQ(wrap.Status(), 0);
            EXPECT_FALSE(t.EverAltScreen());
            EXPECT_FALSE(t.EverCursorHidden());
            EXPECT_EQ(wrap.SttyAfter(), wrap.SttyBefore());
            if (redirect || std::string(word) == "--version") {
                EXPECT_EQ(t.TrimmedRow(0), "marker");  // the usage text is longer than the screen
            }
            if (redirect) {
                std::string out = wrap.Stdout();
                if (std::string(word) == "--version") {
                    EXPECT_EQ(out, "quirnet 1.51\n");
                } else {
                    EXPECT_EQ(out.rfind("Usage: quirnet [+A|-A] [+T|-T]\n", 0), 0u) << out;
                }
                EXPECT_EQ(t.TrimmedRow(1), "") << t.Dump();
            } else if (std::string(word) == "--version") {
                EXPECT_EQ(t.TrimmedRow(1), "quirnet 1.51") << t.Dump();
            } else {
                EXPECT_NE(t.ScreenText().find("See quirnet(1)."), std::string::npos) << t.Dump();
            }
        }
    }
}

TEST(InstalledTerm, DeepInstallFolderWithoutComspecStillPlays) {
    TempDir root;
    std::string prefix = root.Path;
    while (prefix.size() < 120) prefix += "/abcdefgh";  // 8.3 names: the DOS form is as long
    ASSERT_TRUE(RunTool({QUIRNET_CMAKE, "--install", QUIRNET_BUILD_DIR, "--prefix", prefix}, Millis{60000}));
    ASSERT_GE((prefix + "/libexec/quirnet/quirnet-cmd").size(), 120u);

    ShellSandbox sandbox;
    const std::string adlib = sandbox.DriveC() + "/adlib";
    const std::string out = root.Dir("out") + "/args";
    std::filesystem::create_directory(adlib);
    const std::string standIn = "printf '%s\\n' \"$(basename \"$0\")\" \"$@\" > \"$STANDIN_OUT\"\n";
    ASSERT_TRUE(WriteScript(adlib + "/playrol.exe", standIn));
    ASSERT_TRUE(WriteScript(adlib + "/play.exe", standIn));
    ASSERT_TRUE(MakeSong("rol", adlib + "/Rain Song.rol"));

    StartOptions options = sandbox.Options();
    options.argv[0] = prefix + "/bin/quirnet";
    options.env.emplace_back("STANDIN_OUT", out);
    PtyTerminal t(options);
    ASSERT_TRUE(WaitForStatusHeadings(t) && WaitForSelection(t, 1)) << t.Dump();
    EXPECT_EQ(ListRowText(t, 0).substr(0, 17), ListRow("RAINSO~1.ROL", 1, 0).substr(0, 17)) << t.Dump();
    t.Send("\r");
    ASSERT_TRUE(t.WaitUntil([&] { return std::filesystem::exists(out) && !ReadFile(out).empty(); }, Millis{10000}))
        << "no player started\n"
        << t.Dump();
    EXPECT_EQ(Lines(ReadFile(out)), (std::vector<std::string>{"playrol.exe", "Rain Song.rol"}));
    ASSERT_TRUE(WaitForNoChildren(t, t.Pid()));
    t.Send("\x1b");
    auto end = t.WaitExit();
    ASSERT_TRUE(end && end->IsExit(0)) << t.Dump();
}

}  // namespace
}  // namespace term

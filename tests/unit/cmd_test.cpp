// The bundled command interpreter: its tail, and the built program run as the shell runs it.
#include <gtest/gtest.h>

#include "dosnames/dosname.h"
#include "dosnames/folder_names.h"
#include "quirnet-cmd/cmd_tail.h"
#include "tool_run.h"

using namespace toolrun;

namespace {

std::vector<std::string> Words(const std::string& tail) {
    std::vector<std::string> words;
    std::string w;
    for (char c : tail + " ") {
        if (c == ' ') {
            words.push_back(w);
            w.clear();
        } else {
            w += c;
        }
    }
    return words;
}

struct TailCase {
    const char* Tail;
    const char* Program;
    std::vector<std::string> Args;
    const char* In;
    const char* Out;
    bool Append;
    bool Error;
};

}  // namespace

TEST(CmdTail, SplitsProgramArgumentsAndRedirections) {
    const TailCase cases[] = {
        {" /c playrol.exe SONG.rol > NUL", "playrol.exe", {"SONG.rol"}, "", "NUL", false, false},
        {" /c play.exe SONG.mus SONG.snd > NUL", "play.exe", {"SONG.mus", "SONG.snd"}, "", "NUL", false, false},
        {" /c trak.exe TUNE.mod", "trak.exe", {"TUNE.mod"}, "", "", false, false},
        {"/C x >nul", "x", {}, "", "nul", false, false},
        {"/c x >> LOG.TXT a", "x", {"a"}, "", "LOG.TXT", true, false},
        {"/c x >>LOG.TXT", "x", {}, "", "LOG.TXT", true, false},
        {"/c x <IN.TXT > A > B", "x", {}, "IN.TXT", "B", false, false},
        {"/c < IN.TXT x  a   b", "x", {"a", "b"}, "IN.TXT", "", false, false},
        // The empty player path the shell can build: the song becomes the program.
        {" /c  SONG.rol > NUL", "SONG.rol", {}, "", "NUL", false, false},
        {"/c $(touch;x) `y` 'z\"", "$(touch;x)", {"`y`", "'z\""}, "", "", false, false},
        {"", "", {}, "", "", false, true},
        {"x /c y", "", {}, "", "", false, true},
        {"/c", "", {}, "", "", false, true},
        {"/c > NUL", "", {}, "", "", false, true},
        {"/c x >", "", {}, "", "", false, true},
        {"/c x > < IN", "", {}, "", "", false, true},
        {"/c x >>>F", "", {}, "", "", false, true},
    };
    for (const TailCase& c : cases) {
        SCOPED_TRACE(c.Tail);
        cmd::CmdTail t = cmd::ParseTail(Words(c.Tail));
        EXPECT_EQ(!t.Error.empty(), c.Error) << t.Error;
        if (c.Error) continue;
        EXPECT_EQ(t.Program, c.Program);
        EXPECT_EQ(t.Args, c.Args);
        EXPECT_EQ(t.InputFile, c.In);
        EXPECT_EQ(t.OutputFile, c.Out);
        EXPECT_EQ(t.Append, c.Append);
    }
}

namespace {

// A folder where printf, linked under DOS-style names, shows the words it is handed.
class CmdRun : public ::testing::Test {
protected:
    TempDir Dir;
    void SetUp() override {
        ASSERT_EQ(symlink("/usr/bin/printf", (Dir / "dump.exe").c_str()), 0);
        ASSERT_EQ(symlink("/usr/bin/printf", (Dir / "Arg Dumper.exe").c_str()), 0);
        WriteFile(Dir / "song.rol", "r");
        WriteFile(Dir / "Monkey Island Theme.mod", "m");
    }
    ToolRun Cmd(const std::string& tail) {
        std::vector<std::string> argv = {"quirnet-cmd"};
        for (const std::string& w : Words(tail)) argv.push_back(w);
        return RunTool(Dir.Path, Tool("quirnet-cmd"), argv);
    }
    std::string DosName(const std::string& host) {
        std::vector<std::string> entries = Listing(Dir.Path);
        std::vector<std::string> dos = dosname::DosNamesForFolder(entries);
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i] == host) return dos[i];
        return "";
    }
};

}  // namespace

TEST_F(CmdRun, FindsTheProgramByDosNameOrAliasAndHandsOnHostNames) {
    ASSERT_EQ(DosName("Monkey Island Theme.mod"), "MONKEY~1.MOD");
    for (const char* program : {"dump.exe", "DUMP.EXE", "Dump.Exe", "ARGDUM~1.EXE", "argdum~1.exe"}) {
        SCOPED_TRACE(program);
        ToolRun r = Cmd(std::string("/c ") + program + " [%s]\\n SONG.ROL song.rol MONKEY~1.mod NOSUCH.ROL");
        EXPECT_TRUE(r.Exited(0)) << r.Err;
        EXPECT_EQ(r.Out, "[song.rol]\n[song.rol]\n[Monkey Island Theme.mod]\n[NOSUCH.ROL]\n");
    }
}

// A host name may look like another file's alias: the DOS name goes first.
TEST_F(CmdRun, DosNameGoesBeforeTheExactHostName) {
    for (const char* n : {"A.ROL", "a.rol", "A~2.rol", "A~2.ROL"}) WriteFile(Dir / n, n);
    ASSERT_EQ(DosName("a.rol"), "A~2.ROL");
    ToolRun r = Cmd("/c dump.exe [%s]\\n A~2.rol A~2~1.ROL");
    EXPECT_TRUE(r.Exited(0)) << r.Err;
    EXPECT_EQ(r.Out, "[a.rol]\n[A~2.ROL]\n");
}

// The names the shell handed down go first, for the folder they were given for only, and
// stop with the interpreter.
TEST_F(CmdRun, NamesHandedDownGoFirstInTheirFolderOnly) {
    WriteFile(Dir / "Night Drive Alpha.mod", "a");  // NIGHTD~1.MOD by today's listing
    ASSERT_EQ(DosName("Night Drive Alpha.mod"), "NIGHTD~1.MOD");
    TempDir other;
    struct Row {
        std::string Folder;
        std::string Out;
    } rows[] = {
        {Dir.Path, "[Night Drive Beta.mod]\n[song.rol]\n"},  // listed before Alpha came
        {other.Path, "[Night Drive Alpha.mod]\n[song.rol]\n"},
    };
    for (const Row& row : rows) {
        auto env = EnvWith(
            {{"QUIRNET_FOLDER", row.Folder}, {"QUIRNET_NAMES", "NIGHTD~1.MOD/Night Drive Beta.mod/DUMP.EXE/dump.exe"}});
        ToolRun r = RunTool(Dir.Path, Tool("quirnet-cmd"),
                            {"quirnet-cmd", "/c", "dump.exe", "[%s]\\n", "nightd~1.mod", "SONG.ROL"}, env);
        EXPECT_TRUE(r.Exited(0)) << r.Err;
        EXPECT_EQ(r.Out, row.Out) << row.Folder;
    }
    auto env = EnvWith({{"QUIRNET_FOLDER", Dir.Path}, {"QUIRNET_NAMES", "SONG.ROL/song.rol"}});
    ToolRun shown = RunTool(Dir.Path, Tool("quirnet-cmd"), {"quirnet-cmd", "/c", "env"}, env);
    EXPECT_TRUE(shown.Exited(0)) << shown.Err;
    EXPECT_EQ(shown.Out.find("QUIRNET_"), std::string::npos) << shown.Out;
}

// The keys typed ahead are for the program the interpreter starts; the names stop here.
TEST_F(CmdRun, KeysTypedAheadGoOnToTheProgram) {
    auto env =
        EnvWith({{"QUIRNET_FOLDER", Dir.Path}, {"QUIRNET_NAMES", "SONG.ROL/song.rol"}, {"QUIRNET_KEYS", "1B0048"}});
    ToolRun shown = RunTool(Dir.Path, Tool("quirnet-cmd"), {"quirnet-cmd", "/c", "env"}, env);
    EXPECT_TRUE(shown.Exited(0)) << shown.Err;
    EXPECT_NE(("\n" + shown.Out).find("\nQUIRNET_KEYS=1B0048\n"), std::string::npos) << shown.Out;
    EXPECT_EQ(shown.Out.find("QUIRNET_NAMES"), std::string::npos) << shown.Out;
}

TEST_F(CmdRun, RedirectsOutputAndInput) {
    ToolRun toNul = Cmd("/c dump.exe x > NUL");
    EXPECT_TRUE(toNul.Exited(0));
    EXPECT_EQ(toNul.Out, "");
    ToolRun glued = Cmd("/c dump.exe x >nul");
    EXPECT_TRUE(glued.Exited(0));
    EXPECT_EQ(glued.Out, "");
    EXPECT_FALSE(Exists(Dir / "NUL"));
    EXPECT_FALSE(Exists(Dir / "nul"));

    EXPECT_TRUE(Cmd("/c dump.exe a > OUT.TXT").Exited(0));
    EXPECT_TRUE(Cmd("/c dump.exe b >> OUT.TXT").Exited(0));
    EXPECT_EQ(ReadFile(Dir / "OUT.TXT"), "ab");
    // An existing file is found by its DOS name, as any other word.
    EXPECT_TRUE(Cmd("/c dump.exe c >> out.txt").Exited(0));
    EXPECT_EQ(ReadFile(Dir / "OUT.TXT"), "abc");

    WriteFile(Dir / "Long Input.txt", "from a file\n");
    ToolRun in = Cmd("/c cat < LONGIN~1.TXT");  // cat from the host PATH
    EXPECT_TRUE(in.Exited(0)) << in.Err;
    EXPECT_EQ(in.Out, "from a file\n");
}

TEST_F(CmdRun, EndsWithTheProgramsStatus) {
    ToolRun r = Cmd("/c ls NOSUCH.FIL");
    EXPECT_TRUE(r.Exited(2)) << r.Status;
}

TEST_F(CmdRun, ProgramMissingOrUnusableGivesOneLineAndStatusOne) {
    for (const char* tail :
         {"/c NOSUCH.EXE a b", "/c  SONG.rol > NUL", "/c dump.exe a <", "play.exe x", "/c dump.exe a < NOSUCH.TXT"}) {
        SCOPED_TRACE(tail);
        ToolRun r = Cmd(tail);
        EXPECT_TRUE(r.Exited(1));
        EXPECT_EQ(r.Out, "");
        ASSERT_FALSE(r.Err.empty());
        EXPECT_EQ(r.Err.find('\n'), r.Err.size() - 1) << r.Err;
    }
    EXPECT_NE(Cmd("/c NOSUCH.EXE").Err.find("NOSUCH.EXE"), std::string::npos);
}

TEST_F(CmdRun, HostileNamesReachNoShell) {
    const std::vector<std::string> hostile = {"$(touch pwned).mod", "a;b&c.rol", "it's \"q\".rol", "`touch pwned`.rol",
                                              "x|touch pwned.mod"};
    for (const std::string& h : hostile) WriteFile(Dir / h, "x");
    std::string tail = "/c dump.exe [%s]\\n";
    std::string expected;
    for (const std::string& h : hostile) {
        std::string dos = DosName(h);
        ASSERT_FALSE(dos.empty()) << h;
        tail += " " + dos;
        expected += "[" + h + "]\n";
    }
    // The same texts as plain words, where a shell would act on them.
    for (const char* w : {"$(touch${IFS}pwned)", ";touch${IFS}pwned", "&&touch${IFS}pwned", "`touch${IFS}pwned`"}) {
        tail += std::string(" ") + w;
        expected += std::string("[") + w + "]\n";
    }
    tail += " >OUT";
    ToolRun r = Cmd(tail);
    EXPECT_TRUE(r.Exited(0)) << r.Err;
    EXPECT_EQ(ReadFile(Dir / "OUT"), expected);
    EXPECT_FALSE(Exists(Dir / "pwned"));
}

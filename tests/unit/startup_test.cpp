#include <cstring>
#include <string>

#include "platform/keys.h"
#include "shell_fixture.h"
#include "shell_texts.h"

namespace {

using StartupTest = ShellTest;

TEST_F(StartupTest, UpperCaseTouchesOnlyAtoZ) {
    PathText t(std::string_view("az{`@[\x80\xE9-mZ", 12));
    UpperCase(t);
    EXPECT_EQ(t.View(), std::string_view("AZ{`@[\x80\xE9-MZ", 12));
}

TEST_F(StartupTest, CommandLineTable) {
    struct Case {
        std::vector<std::string> Args;
        bool Help, Adlib, Trak;
    } cases[] = {
        {{}, false, true, true},
        {{"-a", "+A"}, false, true, true},
        {{"-A"}, false, false, true},
        {{"-t"}, false, true, false},
        {{"-A", "-T"}, false, false, false},
        {{"+T", "-t", "+t"}, false, true, true},
        {{"+A", "?"}, true, true, true},
        {{"-A", "help"}, true, false, true},
        {{"HELP"}, true, true, true},
        {{"Help", "-A"}, true, true, true},  // nothing after a help request is looked at
        {{"/?"}, false, true, true},
        {{"-h"}, false, true, true},
        {{"+AT", "-a-t"}, false, true, true},
        {{"-A" + std::string(78, ' ')}, false, true, true},  // 80 characters: cut to 79, no match
        {{"??"}, false, true, true},
    };
    for (const Case& c : cases) {
        Fresh();
        P->Args.Args = c.Args;
        EXPECT_EQ(ReadCommandLine(), c.Help) << testing::PrintToString(c.Args);
        EXPECT_EQ(ShellOptions.AdlibEnabled, c.Adlib) << testing::PrintToString(c.Args);
        EXPECT_EQ(ShellOptions.TrakEnabled, c.Trak) << testing::PrintToString(c.Args);
        EXPECT_EQ(P->Video.TeletypeLog.empty(), !c.Help);
    }
}

TEST_F(StartupTest, LongArgumentIsCutTo79AndStillCompared) {
    // 79 characters keep "-A" plus 77 blanks: not a switch either.
    P->Args.Args = {"-A" + std::string(77, ' ') + "X"};
    EXPECT_FALSE(ReadCommandLine());
    EXPECT_TRUE(ShellOptions.AdlibEnabled);
}

TEST_F(StartupTest, HelpTextLinesAndColumns) {
    P->Video.StartRow = 3;
    P->Video.Colour.At(1, 3).Attr = 0x9F;
    StartTextScreen();
    P->Args.Args = {"?"};
    P->Args.Path = "C:\\TOOLS\\QUIRNET.EXE";
    EXPECT_EQ(ShellMain(), 0);
    std::string all;
    for (std::string_view l : shelltext::HelpLines) all += std::string(l) + "\r\n";
    EXPECT_EQ(P->Video.TeletypeLog, all);
    // The switch lines as the page holds them, help line i on row 3 + i.
    for (int i = 8; i <= 11; ++i) {
        EXPECT_EQ(P->Video.CharAt(14, 3 + i), ':') << "line " << i;
        EXPECT_EQ(P->Video.RowText(3 + i, 44, 47), "(eg.") << "line " << i;
    }
    EXPECT_EQ(P->Video.RowText(11, 25, 29), "ADLIB");
    EXPECT_EQ(P->Video.RowText(13, 25, 35), "TRAKBLASTER");
    // Written at the cursor in the start attribute without blink, on the page too.
    EXPECT_EQ(P->Video.RowText(4, 1, 49), shelltext::Title);
    EXPECT_EQ(P->Video.AttrAt(1, 4), 0x1F);
    // Help ends before the shell screen: nothing cleared, no cursor shape set.
    EXPECT_EQ(P->Video.Clears, 0);
    EXPECT_EQ(P->Video.ShapeStart, 6);
    EXPECT_EQ(P->Files.SearchesStarted, 0);
}

// On a monochrome display the cell under the cursor is read from the monochrome page,
// once the display type is known, whatever the colour page holds.
TEST_F(StartupTest, HelpOnAMonochromeDisplayTakesTheMonoPagesAttribute) {
    P->Video.Monochrome = true;
    P->Video.StartRow = 2;
    P->Video.Colour.At(1, 2).Attr = 0x1E;
    P->Video.Mono.At(1, 2).Attr = 0x8F;
    P->Args.Args = {"?"};
    platform::Page colour = P->Video.Colour;
    EXPECT_EQ(ShellMain(), 0);
    EXPECT_EQ(P->Video.RowText(3, 1, 49, true), shelltext::Title);
    EXPECT_EQ(P->Video.AttrAt(1, 3, true), 0x0F);
    EXPECT_EQ(std::memcmp(&colour, &P->Video.Colour, sizeof colour), 0) << "the colour page is left alone";
}

// What the posix platform asks before it has a terminal: the same reading as the help step.
TEST_F(StartupTest, HelpRequestedReadsAsTheCommandLineDoesAndWritesNothing) {
    struct Case {
        std::vector<std::string> Args;
        bool Help;
    } cases[] = {
        {{}, false},     {{"-A", "hElP"}, true}, {{"+T", "?"}, true},    {{"??"}, false},
        {{"/?"}, false}, {{"--help"}, false},    {{"Help", "-A"}, true},
    };
    for (const Case& c : cases) {
        P->Args.Args = c.Args;
        EXPECT_EQ(HelpRequested(), c.Help) << testing::PrintToString(c.Args);
    }
    EXPECT_TRUE(P->Video.TeletypeLog.empty());
    EXPECT_TRUE(ShellOptions.AdlibEnabled && ShellOptions.TrakEnabled);
}

TEST_F(StartupTest, HelpScrollsAtTheBottomWithBlankRowsInCurrentAttr) {
    P->Video.StartRow = 25;
    P->Video.Colour.At(1, 1) = {'T', 0x07};
    StartTextScreen();
    P->Args.Args = {"help"};
    EXPECT_EQ(ShellMain(), 0);
    EXPECT_EQ(CursorRow(), 25);
    EXPECT_EQ(P->Video.RowText(24, 1, 52), shelltext::HelpLines[11]);
    EXPECT_EQ(P->Video.RowText(25), std::string(80, ' '));
    EXPECT_NE(P->Video.CharAt(1, 1), 'T');
}

TEST_F(StartupTest, ProgramName) {
    struct Case {
        const char* Path;
        const char* Name;
    } cases[] = {{"C:\\TOOLS\\QUIRNET.EXE", "QUIRNET"},
                 {"Z:\\WORK\\BUILD\\QUIRNET", "QUIRNET"},
                 {"A:PROG.COM", "PROG"},
                 {"", ""},
                 {"C:\\LONGERNAME.EXE", "LONGERNA"},
                 {"C:\\D.IR\\X", "X"}};
    for (const Case& c : cases) EXPECT_EQ(ProgramName(c.Path).Str(), c.Name) << c.Path;
    P->Args.Path = "";
    P->Args.Args = {"?"};
    ShellMain();
    EXPECT_NE(P->Video.TeletypeLog.find("\r\nSyntax:  {Flags}\r\n"), std::string::npos);
}

TEST_F(StartupTest, NormalEndRestoresScreenRowDirectoryAndShape) {
    P->Files.AddDrive('D');
    P->Files.AddDir("D:\\MUSIC");
    P->Files.AddDir("C:\\ADLIB");
    P->Files.AddFile("C:\\ADLIB\\SONG.ROL", 10);
    P->Files.ChangeDir("D:\\MUSIC");
    for (int c = 1; c <= 80; ++c) P->Video.Colour.At(c, 7) = {'u', 0x4E};
    P->Video.StartRow = 7;
    P->Video.StartColumn = 20;
    P->Keys.Type("\x1b");
    EXPECT_EQ(ShellMain(), 0);
    EXPECT_FALSE(P->Keys.RanDry);
    EXPECT_EQ(P->Video.RowText(7), std::string(80, 'u'));
    EXPECT_EQ(P->Video.AttrAt(5, 7), 0x4E);
    EXPECT_EQ(P->Video.RowText(2), std::string(80, ' '));
    EXPECT_EQ(CursorColumn(), 1);
    EXPECT_EQ(CursorRow(), 7);
    EXPECT_EQ(P->Video.ShapeStart, 6);
    EXPECT_EQ(P->Files.CurrentDir().Str(), "D:\\MUSIC");
    EXPECT_EQ(P->Files.CurrentDirOf('C'), "C:\\ADLIB");
    EXPECT_EQ(Head, nullptr);
    EXPECT_EQ(P->Video.HandBacks, 1);
}

TEST_F(StartupTest, BothKindsOffGivesTheEmptyCatalogueMessage) {
    P->Files.AddDir("C:\\ADLIB");
    P->Files.AddFile("C:\\ADLIB\\SONG.ROL", 10);
    P->Args.Args = {"-A", "-T"};
    P->Keys.Extended(platform::scan::Down);
    P->Keys.Type("S\r");
    P->Keys.Type("\x1b");
    P->Programs.DuringRun = [] { ADD_FAILURE() << "nothing may run"; };
    EXPECT_EQ(ShellMain(), 0);
    EXPECT_FALSE(P->Keys.RanDry);
    EXPECT_TRUE(P->Programs.Runs.empty());
    EXPECT_TRUE(P->Speaker.Log.empty());
    EXPECT_EQ(P->Files.SearchesStarted, 0);
}

TEST_F(StartupTest, CtrlBreakAtATextWrite) {
    // Keys dropped, the terminal handed back before "^C" and a line end are written,
    // no exit sequence (cursor still hidden, directory where it was), exit code 255.
    EXPECT_EXIT(
        {
            P->Files.AddDir("C:\\ADLIB");
            P->Files.ChangeDir("C:\\ADLIB");
            P->Keys.Type("xyz");
            SetBreakHandler(HandleCtrlBreak);
            CurrentAttr = AttrBase;
            ClearScreen();
            SetCursorShape(CursorShapeKind::Hidden);
            P->Video.TeletypeLog.clear();
            P->Break.Pending = true;
            WriteText("more");
        },
        testing::ExitedWithCode(255), "teletype=\\^C<CR><LF> keys=0 handbacks=1 shape=32 cwd=C:.ADLIB");
}

TEST_F(StartupTest, CtrlBreakAtAKeyRead) {
    EXPECT_EXIT(
        {
            P->Keys.Type("q");
            SetBreakHandler(HandleCtrlBreak);
            P->Break.Pending = true;
            ReadKeyByte();
        },
        testing::ExitedWithCode(255), "teletype=\\^C<CR><LF> keys=0 handbacks=1");
}

}  // namespace

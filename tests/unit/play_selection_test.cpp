#include "launch/play_selection.h"

#include "screen/shell_screen.h"
#include "shell_fixture.h"

namespace {

class PlaySelectionTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        DrawShellScreen();
        WriteStatusHeadings();
        P->Files.AddDir("C:\\ADLIB");
        P->Files.AddDir("C:\\TRAKBLAS");
        P->Files.AddDir("C:\\HOME");
        P->Files.ChangeDir("C:\\HOME");
        StartDir = P->Files.CurrentDir();
    }
    void AdlibPlayers(const char* dir = "C:\\ADLIB") {
        P->Files.AddFile(std::string(dir) + "\\playrol.exe");
        P->Files.AddFile(std::string(dir) + "\\PLAY.EXE");
    }
    void Play(const char* name) {
        SampleEntry e;
        e.Name = name;
        PlaySelection(&e);
    }
    std::string Row5(int from, int to) { return P->Video.RowText(5, from, to); }
};

TEST_F(PlaySelectionTest, RolTailMessagesAndCursor) {
    AdlibPlayers();
    P->Files.AddFile("C:\\TRAKBLAS\\TRAK.EXE");
    std::string during;
    int col = 0, row = 0;
    P->Programs.DuringRun = [&] {
        during = Row5(42, 79);
        col = CursorColumn();
        row = CursorRow();
    };
    Play("SONG.ROL");
    ASSERT_EQ(P->Programs.Runs.size(), 1u);
    const fake::ProgramRun& run = P->Programs.Runs[0];
    EXPECT_EQ(run.Path, "C:\\COMMAND.COM");
    EXPECT_EQ(run.Tail, " /c playrol.exe SONG.rol > NUL");
    EXPECT_EQ(run.Tail.size(), 30u);
    EXPECT_EQ(run.Directory, "C:\\ADLIB");
    EXPECT_TRUE(run.VectorsHandedOver);
    EXPECT_EQ(during, "[ESC] to END    Now Playing Request...");
    EXPECT_EQ(col, 8);
    EXPECT_EQ(row, 6);
    // Both sections hand over and take back once; the TRAKBLASTER one runs nothing.
    EXPECT_EQ(P->Programs.Log, (std::vector<std::string>{"handover", "run", "takeback", "handover", "takeback"}));
    EXPECT_FALSE(P->Programs.HandedOver);
    EXPECT_EQ(P->Files.CurrentDir().Str(), "C:\\HOME");
    EXPECT_EQ(Row5(42, 54), "INSTRUCTIONS ");
    EXPECT_EQ(P->Video.AttrAt(42, 5), AttrTitle);
    EXPECT_EQ(CursorColumn(), 54);
    EXPECT_EQ(CurrentAttr, AttrTitle);
}

TEST_F(PlaySelectionTest, MusTailNamesSongAndCompanion) {
    AdlibPlayers();
    Play("SONG.MUS");
    ASSERT_EQ(P->Programs.Runs.size(), 1u);
    EXPECT_EQ(P->Programs.Runs[0].Tail, " /c play.exe SONG.mus SONG.snd > NUL");
    EXPECT_EQ(P->Programs.Runs[0].Tail.size(), 36u);
}

TEST_F(PlaySelectionTest, ModWithoutAdlibCapturesAndRestoresTheScreen) {
    ShellOptions.AdlibEnabled = false;
    AdlibPlayers();
    P->Files.AddFile("C:\\TRAKBLAS\\TRAK.EXE");
    platform::Page before = P->Video.Colour;
    P->Programs.DuringRun = [&] {
        for (platform::Cell& c : P->Video.Colour.Cells) c = {'!', 0x4F};  // the player draws
    };
    Play("TUNE.MOD");
    ASSERT_EQ(P->Programs.Runs.size(), 1u);
    EXPECT_EQ(P->Programs.Runs[0].Tail, " /c trak.exe TUNE.mod");
    EXPECT_EQ(P->Programs.Runs[0].Tail.size(), 21u);
    EXPECT_EQ(P->Programs.Runs[0].Directory, "C:\\TRAKBLAS");
    EXPECT_EQ(P->Programs.Log, (std::vector<std::string>{"handover", "run", "takeback"}));
    // Everything is back but the heading written after the run.
    std::memcpy(&before.At(42, 5), &P->Video.Colour.At(42, 5), 12 * sizeof(platform::Cell));
    EXPECT_EQ(std::memcmp(&before, &P->Video.Colour, sizeof before), 0);
    EXPECT_EQ(Row5(42, 59), "INSTRUCTIONS      ");
}

TEST_F(PlaySelectionTest, ModWithAdlibPlayersShowsTheMessagesFirst) {
    AdlibPlayers();
    P->Files.AddFile("C:\\TRAKBLAS\\TRAK.EXE");
    Play("TUNE.MOD");
    ASSERT_EQ(P->Programs.Runs.size(), 1u);
    EXPECT_EQ(P->Programs.Log, (std::vector<std::string>{"handover", "takeback", "handover", "run", "takeback"}));
    EXPECT_EQ(Row5(42, 79), "INSTRUCTIONS    Now Playing Request...");
}

TEST_F(PlaySelectionTest, RolWithPlayExeMissingRunsNothing) {
    P->Files.AddFile("C:\\ADLIB\\PLAYROL.EXE");
    Play("SONG.ROL");
    EXPECT_TRUE(P->Programs.Runs.empty());
    EXPECT_TRUE(P->Programs.Log.empty());
    EXPECT_EQ(Row5(42, 59), "INSTRUCTIONS      ");
    EXPECT_EQ(P->Files.CurrentDir().Str(), "C:\\HOME");
}

TEST_F(PlaySelectionTest, NoSoundDirectoryMeansTheStartDirectory) {
    P->Files.Remove("C:\\ADLIB");
    AdlibPlayers("C:\\HOME");
    Play("SONG.ROL");
    ASSERT_EQ(P->Programs.Runs.size(), 1u);
    EXPECT_EQ(P->Programs.Runs[0].Directory, "C:\\HOME");
}

TEST_F(PlaySelectionTest, ComspecUnsetRunsNothingButFinishesAsAfterARun) {
    P->Env.Entries = {"comspec=C:\\LOWER.COM", "PATH=C:\\DOS"};  // lower-case names are not found
    P->Files.AddFile("C:\\TRAKBLAS\\TRAK.EXE");
    ShellOptions.AdlibEnabled = false;
    // Each lookup marks the page: the one for "trak.exe" before the snapshot, the one for
    // the player's path after it, which the snapshot must undo.
    P->Files.DuringLookup = [&] {
        P->Video.Colour.At(30, 20).Char = static_cast<std::uint8_t>('0' + P->Files.Lookups);
    };
    Play("TUNE.MOD");
    EXPECT_EQ(P->Files.Lookups, 2);
    EXPECT_EQ(P->Video.CharAt(30, 20), '1') << "the screen is put back after the run that never started";
    EXPECT_TRUE(P->Programs.Runs.empty());
    EXPECT_EQ(P->Programs.Log, (std::vector<std::string>{"handover", "run", "takeback"}));
    EXPECT_EQ(Row5(42, 53), "INSTRUCTIONS");
    EXPECT_FALSE(P->Programs.HandedOver);
}

TEST_F(PlaySelectionTest, StartOnAnotherDriveEndsThere) {
    P->Files.AddDrive('D');
    P->Files.AddDir("D:\\TUNES");
    P->Files.ChangeDir("D:\\TUNES");
    StartDir = P->Files.CurrentDir();
    AdlibPlayers();
    P->Files.AddFile("C:\\TRAKBLAS\\TRAK.EXE");
    Play("SONG.ROL");
    EXPECT_EQ(P->Files.CurrentDir().Str(), "D:\\TUNES");
    EXPECT_EQ(P->Files.CurrentDirOf('C'), "C:\\TRAKBLAS");
}

TEST_F(PlaySelectionTest, VectorsAreBackOnEveryPath) {
    const char* names[] = {"A.ROL", "B.MUS", "C.MOD", "D.XYZ"};
    for (int adlib = 0; adlib < 2; ++adlib)
        for (int trak = 0; trak < 2; ++trak)
            for (const char* n : names) {
                ShellOptions.AdlibEnabled = adlib;
                ShellOptions.TrakEnabled = trak;
                AdlibPlayers();
                P->Files.AddFile("C:\\TRAKBLAS\\TRAK.EXE");
                Play(n);
                EXPECT_FALSE(P->Programs.HandedOver) << n;
                EXPECT_EQ(P->Files.CurrentDir().Str(), "C:\\HOME");
            }
}

TEST_F(PlaySelectionTest, MonoSnapshotUsesTheMonoPage) {
    MonoDisplay = true;
    P->Video.Monochrome = true;
    ShellOptions.AdlibEnabled = false;
    P->Files.AddFile("C:\\TRAKBLAS\\TRAK.EXE");
    P->Video.Mono.At(10, 10) = {'m', 0x07};
    P->Programs.DuringRun = [&] { P->Video.Mono.At(10, 10) = {'x', 0x70}; };
    platform::Page colour = P->Video.Colour;
    Play("TUNE.MOD");
    EXPECT_EQ(P->Video.CharAt(10, 10, true), 'm');
    EXPECT_EQ(std::memcmp(&colour, &P->Video.Colour, sizeof colour), 0);
}

TEST_F(PlaySelectionTest, EnvValueMatchesUpperCaseEntriesOnly) {
    P->Env.Entries = {"path=lower", "PATHX=no", "PATH=C:\\DOS;C:\\BIN", "COMSPEC=Z:\\CMD",
                      std::string(31, 'N') + "=cut"};
    EXPECT_EQ(EnvValue("path").Str(), "C:\\DOS;C:\\BIN");
    EXPECT_EQ(EnvValue("ComSpec").Str(), "Z:\\CMD");
    EXPECT_EQ(EnvValue("nothere").Str(), "");
    EXPECT_EQ(EnvValue(std::string(40, 'n')).Str(), "cut");  // the name is cut to 31
    P->Env.Entries = {"LONG=" + std::string(300, 'v')};
    EXPECT_EQ(EnvValue("LONG").Length(), 255u);
}

TEST_F(PlaySelectionTest, LongComspecIsCutTo79) {
    P->Env.Entries = {"COMSPEC=" + std::string(100, 'C'), "PATH="};
    AdlibPlayers();
    Play("SONG.ROL");
    ASSERT_EQ(P->Programs.Runs.size(), 1u);
    EXPECT_EQ(P->Programs.Runs[0].Path, std::string(79, 'C'));
}

}  // namespace

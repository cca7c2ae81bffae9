#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/scan.h"
#include "shell_fixture.h"

namespace {

// The scan of a shell started in C:\QUIRNET, into a list of the test's own, in the
// attribute the shell screen leaves for it.
class ScanTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        StartIn();
    }
    void TearDown() override {
        ReleaseCatalogue(head);
        ShellTest::TearDown();
    }
    void StartIn() {
        P->Files.AddDir("C:\\QUIRNET");
        P->Files.ChangeDir("C:\\QUIRNET");
        StartDir = P->Files.CurrentDir();
        P->Files.ChangeDirLog.clear();
        CurrentAttr = AttrTitle;
    }

    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        for (SampleEntry* e = head; e; e = e->Next) out.push_back(e->Name.Str());
        return out;
    }
    std::string Progress() const { return P->Video.RowText(5, 42, 71); }
    std::string Readout() const { return P->Video.RowText(5, 33, 38); }
    int ProgressLines() const {
        int n = 0;
        for (std::size_t at = 0; (at = P->Video.TeletypeLog.find("ADDING ", at)) != std::string::npos; ++at) ++n;
        return n;
    }

    SampleEntry* head = nullptr;
};

TEST_F(ScanTest, BothSwitchesOffTouchNothing) {
    ShellOptions.AdlibEnabled = false;
    ShellOptions.TrakEnabled = false;
    P->Files.AddFile("C:\\ADLIB\\A.ROL");
    P->Files.AddFile("C:\\QUIRNET\\B.ROL");
    P->Files.AddFile("C:\\QUIRNET\\C.MOD");
    BuildCatalogue(head);
    EXPECT_EQ(head, nullptr);
    EXPECT_TRUE(P->Files.ChangeDirLog.empty());
    EXPECT_EQ(P->Files.SearchesStarted, 0);
    EXPECT_EQ(P->Video.TeletypeLog, "");
    EXPECT_EQ(P->Video.RowText(5), std::string(80, ' '));
    EXPECT_EQ(Budget.Remaining, 10000);
}

TEST_F(ScanTest, ListsAllKindsInOneSortedNumberedList) {
    P->Files.AddFile("C:\\ADLIB\\B.ROL", 300);
    P->Files.AddFile("C:\\ADLIB\\A.ROL", 200);
    P->Files.AddFile("C:\\ADLIB\\SONG.MUS", 50);
    P->Files.AddFile("C:\\ADLIB\\SONG.SND", 5);
    P->Files.AddFile("C:\\ADLIB\\SONG.MOD", 7);  // not the MOD directory
    P->Files.AddFile("C:\\TRAKBLAS\\TUNE.MOD", 9000);
    P->Files.AddFile("C:\\TRAKBLAS\\A.MOD", 1234567);
    P->Files.AddFile("C:\\QUIRNET\\HOME.ROL");  // the start directory is not searched
    BuildCatalogue(head);

    EXPECT_EQ(Names(), (std::vector<std::string>{"A.MOD", "A.ROL", "B.ROL", "SONG.MUS", "TUNE.MOD"}));
    std::vector<std::int32_t> sizes;
    std::vector<int> numbers;
    for (SampleEntry* e = head; e; e = e->Next) {
        sizes.push_back(e->Size);
        numbers.push_back(e->Number);
    }
    EXPECT_EQ(sizes, (std::vector<std::int32_t>{1234567, 200, 300, 50, 9000}));
    EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3, 4, 5}));

    EXPECT_EQ(Readout(), "  9.1K");  // 9358 bytes over the reserve
    EXPECT_EQ(Progress(), "ADDING MOD FILES: A.MOD       ");
    for (int col = 33; col <= 71; ++col) {
        bool written = col <= 38 || col >= 42;
        EXPECT_EQ(P->Video.AttrAt(col, 5), written ? AttrTitle : 0x07) << col;
    }
    EXPECT_EQ(P->Video.RowText(5, 1, 32), std::string(32, ' '));
    EXPECT_EQ(P->Video.RowText(5, 39, 41), "   ");
    EXPECT_EQ(P->Video.RowText(5, 72, 80), std::string(9, ' '));
    EXPECT_EQ(CurrentAttr, AttrTitle);
    EXPECT_EQ(CursorColumn(), 39);  // after the last readout
    EXPECT_EQ(CursorRow(), 5);
    EXPECT_EQ(P->Files.CurrentDir().Str(), "C:\\QUIRNET");
    EXPECT_EQ(Budget.Remaining, 10000 - 5 * 26);
    // One search per pass: the companion test starts none of its own.
    EXPECT_EQ(P->Files.SearchesStarted, 3);
}

TEST_F(ScanTest, MissingSoundDirectoriesFallBackToTheStartDirectory) {
    P->Files.AddFile("C:\\QUIRNET\\X.ROL");
    P->Files.AddFile("C:\\QUIRNET\\Y.MUS");
    P->Files.AddFile("C:\\QUIRNET\\Y.SND");
    P->Files.AddFile("C:\\QUIRNET\\Z.MUS");
    P->Files.AddFile("C:\\QUIRNET\\T.MOD");
    P->Files.AddFile("C:\\ELSEWHERE\\Z.SND");
    BuildCatalogue(head);
    EXPECT_EQ(Names(), (std::vector<std::string>{"T.MOD", "X.ROL", "Y.MUS"}));
    EXPECT_EQ(P->Files.ChangeDirLog,
              (std::vector<std::string>{"c:\\adlib -> fail", "C:\\QUIRNET -> ok", "C:\\QUIRNET -> ok",
                                        "c:\\trakblas -> fail", "C:\\QUIRNET -> ok", "C:\\QUIRNET -> ok"}));
    EXPECT_EQ(P->Files.CurrentDir().Str(), "C:\\QUIRNET");
}

// A start directory longer than a path text: the cut StartDir still leads back to it.
TEST_F(ScanTest, LongStartDirectoryIsReturnedTo) {
    std::string start = "C:\\QUIRNET";
    for (int i = 0; i < 10; ++i) start += "\\FOLDER" + std::to_string(i);
    P->Files.AddFile(start + "\\T.MOD");
    P->Files.AddFile("C:\\ADLIB\\X.ROL");
    ASSERT_TRUE(P->Files.ChangeDir(start));
    StartDir = P->Files.CurrentDir();
    ASSERT_GT(start.size(), 79u);
    ASSERT_EQ(StartDir.Str(), start.substr(0, 79));
    BuildCatalogue(head);
    EXPECT_EQ(Names(), (std::vector<std::string>{"T.MOD", "X.ROL"}));
    EXPECT_EQ(P->Files.CurrentDirOf('C'), start);
}

TEST_F(ScanTest, EmptySoundDirectoryWritesNothing) {
    ShellOptions.TrakEnabled = false;
    P->Files.AddDir("C:\\ADLIB");
    P->Files.AddFile("C:\\QUIRNET\\X.ROL");
    BuildCatalogue(head);
    EXPECT_EQ(head, nullptr);
    EXPECT_EQ(P->Video.TeletypeLog, "");
    EXPECT_EQ(P->Files.SearchesStarted, 2);
    EXPECT_EQ(P->Files.CurrentDir().Str(), "C:\\QUIRNET");
}

TEST_F(ScanTest, SubdirectoriesAndHiddenFilesAreListed) {
    ShellOptions.TrakEnabled = false;
    P->Files.AddDir("C:\\ADLIB\\OLD.ROL");
    P->Files.AddFile("C:\\ADLIB\\SECRET.ROL", 77, platform::AttrHidden | platform::AttrSystem);
    BuildCatalogue(head);
    ASSERT_EQ(Names(), (std::vector<std::string>{"OLD.ROL", "SECRET.ROL"}));
    EXPECT_EQ(head->Size, 0);
    EXPECT_EQ(head->Next->Size, 77);
}

struct CompanionCase {
    const char* What;
    const char* Companion;  // path to add, or nullptr
    bool AsFolder;
    std::uint8_t Attributes;
    bool Listed;
};

TEST_F(ScanTest, MusIsListedOnlyWithItsCompanionFile) {
    const std::vector<CompanionCase> cases = {
        {"upper case", "C:\\ADLIB\\SONG.SND", false, platform::AttrArchive, true},
        {"lower case", "C:\\ADLIB\\song.snd", false, platform::AttrArchive, true},
        {"mixed case", "C:\\ADLIB\\Song.Snd", false, platform::AttrArchive, true},
        {"hidden read-only", "C:\\ADLIB\\SONG.SND", false, platform::AttrHidden | platform::AttrReadOnly, true},
        {"missing", nullptr, false, 0, false},
        {"a folder", "C:\\ADLIB\\SONG.SND", true, platform::AttrDirectory, false},
        {"a volume label", "C:\\ADLIB\\SONG.SND", false, platform::AttrVolume, false},
        {"in the start directory only", "C:\\QUIRNET\\SONG.SND", false, platform::AttrArchive, false},
        {"other base name", "C:\\ADLIB\\SONGS.SND", false, platform::AttrArchive, false},
    };
    for (const CompanionCase& c : cases) {
        ReleaseCatalogue(head);
        Fresh();
        StartIn();
        ShellOptions.TrakEnabled = false;
        P->Files.AddFile("C:\\ADLIB\\SONG.MUS");
        if (c.Companion && c.AsFolder) P->Files.AddDir(c.Companion);
        if (c.Companion && !c.AsFolder) P->Files.AddFile(c.Companion, 10, c.Attributes);

        BuildCatalogue(head);
        EXPECT_EQ(Names(), c.Listed ? std::vector<std::string>{"SONG.MUS"} : std::vector<std::string>{}) << c.What;
        EXPECT_EQ(P->Video.RowText(5, 42, 71), "ADDING MUS FILES: SONG.MUS    ") << c.What;
        EXPECT_EQ(P->Video.RowText(5, 33, 38), "  9.2K") << c.What;
        EXPECT_EQ(Budget.Remaining, c.Listed ? 9974 : 10000) << c.What;
        EXPECT_EQ(P->Files.SearchesStarted, 2) << c.What;
        EXPECT_EQ(P->Files.CurrentDir().Str(), "C:\\QUIRNET") << c.What;
    }
}

TEST_F(ScanTest, DroppedMusDoesNotEndThePass) {
    ShellOptions.TrakEnabled = false;
    P->Files.AddFile("C:\\ADLIB\\A.MUS");
    P->Files.AddFile("C:\\ADLIB\\B.MUS");
    P->Files.AddFile("C:\\ADLIB\\C.MUS");
    P->Files.AddFile("C:\\ADLIB\\B.SND");
    P->Files.AddFile("C:\\ADLIB\\C.SND");
    BuildCatalogue(head);
    EXPECT_EQ(Names(), (std::vector<std::string>{"B.MUS", "C.MUS"}));
    EXPECT_EQ(ProgressLines(), 3);
    EXPECT_EQ(Budget.Remaining, 10000 - 2 * 26);
}

TEST_F(ScanTest, FullBudgetLeavesNoRoomForLaterFilesOrPasses) {
    // Handed out from R400 down, so the search order decides which are left out.
    for (int i = 400; i >= 1; --i) {
        char name[32];
        std::snprintf(name, sizeof name, "C:\\ADLIB\\R%03d.ROL", i);
        P->Files.AddFile(name);
    }
    P->Files.AddFile("C:\\ADLIB\\A.MUS");
    P->Files.AddFile("C:\\ADLIB\\A.SND");
    P->Files.AddFile("C:\\TRAKBLAS\\A.MOD");
    BuildCatalogue(head);

    std::vector<std::string> names = Names();
    ASSERT_EQ(names.size(), 365u);
    EXPECT_EQ(names.front(), "R036.ROL");
    EXPECT_EQ(names.back(), "R400.ROL");
    SampleEntry* last = head;
    while (last->Next) last = last->Next;
    EXPECT_EQ(last->Number, 365 % 256);
    EXPECT_EQ(Budget.Remaining, 510);
    EXPECT_EQ(Readout(), "  0.0K");
    EXPECT_EQ(Progress(), "ADDING ROL FILES: R036.ROL    ");
    EXPECT_EQ(ProgressLines(), 365);
    EXPECT_EQ(P->Files.Lookups, 0);  // the MUS match was never taken up
    // The later passes still visit their directories and ask for a first match.
    EXPECT_EQ(P->Files.SearchesStarted, 3);
    EXPECT_EQ(P->Files.CurrentDirOf('C'), "C:\\QUIRNET");
    EXPECT_EQ(P->Files.ChangeDirLog,
              (std::vector<std::string>{"c:\\adlib -> ok", "C:\\QUIRNET -> ok", "c:\\adlib -> ok", "C:\\QUIRNET -> ok",
                                        "c:\\trakblas -> ok", "C:\\QUIRNET -> ok", "c:\\trakblas -> ok",
                                        "C:\\QUIRNET -> ok"}));
}

TEST_F(ScanTest, ShorterNameLeavesNoRemnant) {
    ShellOptions.TrakEnabled = false;
    P->Files.AddFile("C:\\ADLIB\\LONGNAME.ROL");
    P->Files.AddFile("C:\\ADLIB\\A.ROL");
    BuildCatalogue(head);
    EXPECT_EQ(Progress(), "ADDING ROL FILES: A.ROL       ");
    EXPECT_NE(P->Video.TeletypeLog.find("ADDING ROL FILES: LONGNAME.ROL"), std::string::npos);
}

TEST_F(ScanTest, ShellOnDriveDEndsOnDWithDriveCInTrakblas) {
    P->Files.AddDrive('D');
    P->Files.AddDir("D:\\MUSIC");
    P->Files.AddFile("D:\\MUSIC\\LOCAL.ROL");
    P->Files.AddFile("C:\\ADLIB\\A.ROL");
    P->Files.AddFile("C:\\TRAKBLAS\\B.MOD");
    P->Files.ChangeDir("C:\\");
    P->Files.ChangeDir("D:\\MUSIC");
    StartDir = "D:\\MUSIC";
    BuildCatalogue(head);
    EXPECT_EQ(Names(), (std::vector<std::string>{"A.ROL", "B.MOD"}));
    EXPECT_EQ(P->Files.CurrentDir().Str(), "D:\\MUSIC");
    EXPECT_EQ(P->Files.CurrentDirOf('C'), "C:\\TRAKBLAS");
}

TEST_F(ScanTest, DirExistsLeavesEveryDriveWhereItWas) {
    P->Files.AddDrive('D');
    P->Files.AddDir("D:\\MUSIC");
    P->Files.AddDir("C:\\ADLIB");
    P->Files.AddFile("C:\\ADLIB\\A.ROL");
    P->Files.ChangeDir("D:\\MUSIC");

    EXPECT_TRUE(DirExists("c:\\adlib"));
    EXPECT_EQ(P->Files.CurrentDir().Str(), "D:\\MUSIC");
    EXPECT_EQ(P->Files.CurrentDirOf('C'), "C:\\ADLIB");  // the other drive keeps it

    P->Files.ChangeDir("C:\\QUIRNET");
    P->Files.ChangeDir("D:\\MUSIC");
    EXPECT_FALSE(DirExists("c:\\nothere"));
    EXPECT_FALSE(DirExists("c:\\adlib\\a.rol"));  // a file is not entered
    EXPECT_FALSE(DirExists("q:\\"));
    EXPECT_EQ(P->Files.CurrentDir().Str(), "D:\\MUSIC");
    EXPECT_EQ(P->Files.CurrentDirOf('C'), "C:\\QUIRNET");
    EXPECT_TRUE(DirExists("\\"));
    EXPECT_EQ(P->Files.CurrentDir().Str(), "D:\\MUSIC");
}

TEST_F(ScanTest, FileExistsLooksInTheCurrentDirectoryAlone) {
    P->Files.AddFile("C:\\QUIRNET\\HERE.SND");
    P->Files.AddFile("C:\\QUIRNET\\HIDDEN.SND", 1, platform::AttrHidden | platform::AttrSystem);
    P->Files.AddDir("C:\\QUIRNET\\FOLDER.SND");
    P->Files.AddFile("C:\\OTHER\\THERE.SND");
    P->Files.AddFile("C:\\DOS\\PATHED.SND");  // on the PATH, which must not count

    EXPECT_TRUE(FileExists("HERE.SND"));
    EXPECT_TRUE(FileExists("here.snd"));
    EXPECT_TRUE(FileExists("HIDDEN.SND"));
    EXPECT_FALSE(FileExists("FOLDER.SND"));
    EXPECT_FALSE(FileExists("THERE.SND"));
    EXPECT_FALSE(FileExists("PATHED.SND"));
    EXPECT_FALSE(FileExists(""));
    EXPECT_EQ(P->Files.SearchesStarted, 0);
    EXPECT_TRUE(P->Files.ChangeDirLog.empty());
    EXPECT_EQ(P->Files.CurrentDir().Str(), "C:\\QUIRNET");
}

TEST_F(ScanTest, CompanionNameSwapsTheLastThreeCharacters) {
    EXPECT_EQ(CompanionName("SONG.MUS").Str(), "SONG.snd");
    EXPECT_EQ(CompanionName("A.MUS").Str(), "A.snd");
    EXPECT_EQ(CompanionName("AB").Str(), "snd");
}

}  // namespace

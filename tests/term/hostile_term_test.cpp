// The shell against hostile surroundings, in a real terminal: huge and strange folders, link
// loops, folders it may not read or that vanish, players that crash or hang, resizes in a
// burst of keys, absurd arguments and missing standard descriptors. In every case the shell
// neither crashes nor hangs, hands the terminal back as it found it, starts nothing the user
// did not choose, and writes nothing anywhere.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pty_harness.h"
#include "shell_checks.h"
#include "shell_session.h"

extern char** environ;

namespace term {
namespace {

namespace fs = std::filesystem;

constexpr Millis LongWait{10000};

const char* const Down = "\x1b[B";
const char* const Home = "\x1b[H";
const char* const End = "\x1b[F";
const char* const PgDn = "\x1b[6~";

// A parameterised test is named by its case.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& p) {
    return p.param.name;
}

// The checks themselves see a file held for writing and a write.
TEST(HostileHelpers, SeeAWriterAndAWrite) {
    TempDir dir;
    const std::string file = dir.Path + "/held";
    ASSERT_TRUE(WriteBytes(file, ""));
    TreeState before = Snapshot(dir.Path);
    StartOptions options({"/bin/sh", "-c", "exec 3>>\"$1\"; echo x >&3; echo ready; read x", "sh", file});
    PtyTerminal t(options);
    ASSERT_TRUE(t.WaitForScreenText("ready")) << t.Dump();
    EXPECT_NE(FilesOpenForWriting(t.Pid()).find(file), std::string::npos);
    EXPECT_EQ(FilesOpenForWriting(t.Pid(), {file}), "");
    EXPECT_EQ(TreeChanges(before, Snapshot(dir.Path)), "changed: held\n");
    t.Send("\r");
    ASSERT_TRUE(t.WaitExit());
}

// ---------------------------------------------------------------------------------------
// Big and strange folders.

// Half of the names need aliases, up to LON~5000.ROL: the last entry is the file it names.
TEST(HostileFolders, TenThousandSongsEndTheCatalogueAt365Entries) {
    ShellSandbox box;
    TempDir logDir;
    const std::string log = logDir.Path + "/players.log";
    std::string adlib = box.DriveC() + "/adlib";
    ASSERT_TRUE(fs::create_directory(adlib));
    ASSERT_TRUE(LoggingPlayers(adlib));
    for (int i = 0; i < 5000; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "/s%05d.rol", i);
        ASSERT_TRUE(WriteBytes(adlib + name, "x"));
        std::snprintf(name, sizeof name, "/Long song name %05d.rol", i);
        ASSERT_TRUE(WriteBytes(adlib + name, "x"));
    }
    TreeState before = Snapshot(SandboxRoot(box));
    auto started = Clock::now();
    StartOptions options = box.Options();
    options.env.emplace_back("HOSTILE_LOG", log);
    Session s(options);
    PtyTerminal& t = s.T();
    ASSERT_TRUE(WaitForStatusHeadings(t, LongWait)) << t.Dump();
    ASSERT_TRUE(WaitForSelected(t, 1)) << t.Dump();
    auto took = std::chrono::duration_cast<Millis>(Clock::now() - started);
    EXPECT_LT(took.count(), 5000) << "the catalogue took " << took.count() << " ms";
    EXPECT_EQ(t.Text(4, 32, 6), "  0.0K") << t.Dump();
    EXPECT_EQ(SettledScreenFaults(t), "") << t.Dump();
    t.Send(End);
    ASSERT_TRUE(WaitForSelected(t, 365)) << t.Dump();  // shown as 109
    std::vector<PanelRow> rows = PanelEntries(t);
    EXPECT_EQ(rows.back().number, 109);
    EXPECT_TRUE(rows.back().selected);
    EXPECT_EQ(SettledScreenFaults(t), "") << t.Dump();
    // Aliases go in byte order of the host names: LON~1234.ROL is the 1234th long name.
    const std::string shown = rows.back().name;
    ASSERT_TRUE(shown.starts_with("LON") && shown.find('~') != std::string::npos) << shown;
    int alias = std::atoi(shown.c_str() + shown.find('~') + 1);
    char host[64];
    std::snprintf(host, sizeof host, "Long song name %05d.rol", alias - 1);
    t.Send("\r");
    ASSERT_TRUE(t.WaitUntil([&] { return ReadLog(log).size() == 1; })) << t.Dump();
    EXPECT_EQ(ReadLog(log)[0], std::vector<std::string>{host});
    ASSERT_TRUE(WaitNoChildren(s.Shell(), DefaultWait));
    s.ExpectQuiet();
    s.EndWithEsc();
    EXPECT_EQ(TreeChanges(before, Snapshot(SandboxRoot(box))), "");
}

// Every byte a name can hold, names of the longest length, names that differ only in case,
// and names that mean something to a shell or a terminal: each is one entry with a name of
// its own, drawn in its place, and Enter hands the player exactly that file.
TEST(HostileFolders, StrangeNamesAreListedApartAndReachThePlayerWhole) {
    ShellSandbox box;
    TempDir logDir;
    const std::string log = logDir.Path + "/players.log";
    std::string adlib = box.DriveC() + "/adlib";
    ASSERT_TRUE(fs::create_directory(adlib));
    ASSERT_TRUE(LoggingPlayers(adlib));

    std::vector<std::string> names;
    for (int b = 1; b < 256; ++b) {
        if (b == '/') continue;
        names.push_back(std::string("a") + static_cast<char>(b) + "b.rol");
    }
    names.push_back(std::string(251, 'L') + ".rol");
    names.push_back(std::string(251, 'l') + ".rol");
    names.push_back(std::string(250, 'x') + "\xff" + ".rol");
    std::string wide;
    while (wide.size() + 2 <= 251) wide += "\xc3\xa9";  // é
    names.push_back(wide + std::string(251 - wide.size(), 'e') + ".rol");
    for (const char* n :
         {"song.rol", "SONG.ROL", "Song.Rol", "SONG~1.ROL", "$(touch pwned).rol", "`touch pwned`.rol",
          "x;touch pwned;.rol", "x > pwned.rol", "-o.rol", "--help.rol", " .rol", "..rol", "\x1b[2J\x1b[?1049l.rol",
          "\x1b]0;title\x07.rol", "\xe2\x94\x80\xe2\x94\x82.rol", "\r\n.rol"}) {
        names.emplace_back(n);
    }
    // Leading dots are dropped from an alias: "..rol" is ROL~1, without an extension.
    const std::string unlisted = "..rol";
    std::set<std::string> made;
    for (const std::string& n : names) {
        if (WriteBytes(adlib + "/" + n, "song " + Printable(n)) && n != unlisted) made.insert(n);
    }
    ASSERT_GT(made.size(), 250u);

    TreeState before = Snapshot(SandboxRoot(box));
    StartOptions options = box.Options();
    options.env.emplace_back("HOSTILE_LOG", log);
    Session s(options);
    PtyTerminal& t = s.T();
    ASSERT_TRUE(WaitForStatusHeadings(t, LongWait)) << t.Dump();
    ASSERT_TRUE(fs::exists(adlib + "/" + unlisted));
    const int count = static_cast<int>(made.size());
    std::vector<std::string> listed = AllNames(t, count);
    ASSERT_EQ(listed.size(), made.size()) << t.Dump();
    t.Send(End);
    ASSERT_TRUE(WaitForSelected(t, count)) << t.Dump();
    EXPECT_EQ(SettledScreenFaults(t), "") << t.Dump();
    for (const std::string& n : listed) {
        EXPECT_TRUE(n.size() <= 12 && n.size() >= 5 && n.ends_with(".ROL") &&
                    n.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-~.") == std::string::npos)
            << Printable(n);
    }

    // Enter on every entry, top to bottom: one start of the player each, with the entry's
    // own file as its one argument.
    t.Send(Home);
    ASSERT_TRUE(WaitForSelected(t, 1)) << t.Dump();
    for (int k = 1; k <= count; ++k) {
        t.Send("\r");
        ASSERT_TRUE(t.WaitUntil([&] { return ReadLog(log).size() == static_cast<std::size_t>(k); }))
            << "run " << k << "\n"
            << t.Dump();
        ASSERT_TRUE(WaitNoChildren(s.Shell(), DefaultWait));
        // The player keeps the terminal cooked; the shell's own key mode says it has it back
        // (a key typed before that went the player's way).
        ASSERT_TRUE(t.WaitUntil([&] { return !t.Cooked(); })) << t.Dump();
        if (k < count) {
            t.Send(Down);
            ASSERT_TRUE(WaitForSelected(t, k + 1)) << t.Dump();
        }
    }
    t.Pump(Millis{50});
    EXPECT_EQ(SettledScreenFaults(t), "") << t.Dump();
    std::vector<std::vector<std::string>> runs = ReadLog(log);
    std::set<std::string> played;
    for (const auto& args : runs) {
        ASSERT_EQ(args.size(), 1u);
        EXPECT_TRUE(made.count(args[0])) << Printable(args[0]);
        played.insert(args[0]);
    }
    EXPECT_EQ(played, made);
    s.ExpectQuiet();
    s.EndWithEsc();
    EXPECT_EQ(TreeChanges(before, Snapshot(SandboxRoot(box))), "");
    EXPECT_FALSE(fs::exists(box.Work() + "/pwned"));
}

struct LinkCase {
    const char* name;
    void (*lay)(const ShellSandbox&);
    std::vector<std::string> listed;
};

// Link loops, a folder link to the parent, and what is no song at all: a FIFO, a device, a
// dangling link. Only the song and the folder are listed.
void LayLinkLoops(const ShellSandbox& box) {
    std::string adlib = box.DriveC() + "/adlib";
    fs::create_directory(adlib);
    WriteBytes(adlib + "/tune.rol", "tune");
    fs::create_symlink("b.rol", adlib + "/a.rol");
    fs::create_symlink("a.rol", adlib + "/b.rol");
    fs::create_symlink("self.rol", adlib + "/self.rol");
    fs::create_directory_symlink("..", adlib + "/up.rol");  // a folder: listed, size 0
    fs::create_directory_symlink(".", adlib + "/here.mus");
    mkfifo((adlib + "/pipe.rol").c_str(), 0644);  // opening it would wait for ever
    fs::create_symlink("/dev/null", adlib + "/null.rol");
    fs::create_symlink("missing.rol", adlib + "/dangling.rol");
    fs::create_directory(adlib + "/deep");
    fs::create_directory_symlink("..", adlib + "/deep/back");
}

void LaySelfLinkedFolder(const ShellSandbox& box) {
    fs::create_symlink("adlib", box.DriveC() + "/adlib");
    fs::create_symlink("trakblas.2", box.DriveC() + "/trakblas");
    fs::create_symlink("trakblas", box.DriveC() + "/trakblas.2");
    WriteBytes(box.Work() + "/home.rol", "home");
}

const LinkCase LinkCases[] = {
    {"LoopsInTheSoundFolder", LayLinkLoops, {"TUNE.ROL", "UP.ROL"}},
    {"SoundFoldersThatAreLoops", LaySelfLinkedFolder, {"HOME.ROL"}},
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class HostileLinks : public ::testing::TestWithParam<LinkCase> {};

TEST_P(HostileLinks, AreListedOrLeftOutWithoutHanging) {
    ShellSandbox box;
    GetParam().lay(box);
    TreeState before = Snapshot(SandboxRoot(box));
    Session s(box.Options());
    PtyTerminal& t = s.T();
    ASSERT_TRUE(WaitForStatusHeadings(t)) << t.Dump();
    ASSERT_TRUE(WaitForSelected(t, 1)) << t.Dump();
    std::vector<std::string> names;
    for (const PanelRow& r : PanelEntries(t)) names.push_back(r.name);
    EXPECT_EQ(names, GetParam().listed) << t.Dump();
    EXPECT_EQ(SettledScreenFaults(t), "") << t.Dump();
    s.ExpectQuiet();
    s.EndWithEsc();
    EXPECT_EQ(TreeChanges(before, Snapshot(SandboxRoot(box))), "");
}

INSTANTIATE_TEST_SUITE_P(Hostile, HostileLinks, ::testing::ValuesIn(LinkCases), CaseName<LinkCase>);

// A sound folder the shell may not enter is passed by for the start folder; one it may
// enter but not read lists nothing. Root reads everything, so as root the shell runs as
// nobody for this.
struct DeniedCase {
    const char* name;
    mode_t mode;
    bool empty;  // else the start folder's song is listed
};

const DeniedCase DeniedCases[] = {
    {"NoPermissionAtAll", 0000, false},
    {"NoSearch", 0644, false},
    {"SearchButNoRead", 0311, true},
};

void PrintTo(const DeniedCase& c, std::ostream* os) { *os << c.name; }

class HostileDenied : public ::testing::TestWithParam<DeniedCase> {};

TEST_P(HostileDenied, SoundFolderIsPassedByWithoutAWord) {
    const DeniedCase& c = GetParam();
    ShellSandbox box;
    std::string adlib = box.DriveC() + "/adlib";
    ASSERT_TRUE(fs::create_directory(adlib));
    ASSERT_TRUE(WriteBytes(adlib + "/inside.rol", "inside"));
    ASSERT_TRUE(WriteBytes(box.Work() + "/home.rol", "home"));
    StartOptions options = box.Options();
    if (geteuid() == 0) {
        ASSERT_EQ(access("/usr/bin/setpriv", X_OK), 0) << "root needs setpriv (util-linux) to look as another user";
        options.argv.insert(options.argv.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                                   "--clear-groups", "--inh-caps=-all", "--"});
        for (const std::string& dir : {SandboxRoot(box), box.DriveC(), box.Work(), box.Home()}) {
            ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
        }
    }
    ASSERT_EQ(chmod(adlib.c_str(), c.mode), 0);
    struct Restore {
        std::string path;
        ~Restore() { chmod(path.c_str(), 0755); }
    } restore{adlib};

    TreeState before = Snapshot(SandboxRoot(box));
    Session s(options);
    PtyTerminal& t = s.T();
    ASSERT_TRUE(WaitForStatusHeadings(t)) << t.Dump();
    if (c.empty) {
        ASSERT_TRUE(t.WaitUntil([&] {
            return t.Text(12, 6, 26) == "There are NO Sound Samples" && ScreenFaults(t).empty();
        })) << t.Dump();
    } else {
        ASSERT_TRUE(WaitForSelected(t, 1)) << t.Dump();
        ASSERT_EQ(PanelEntries(t).size(), 1u) << t.Dump();
        EXPECT_EQ(PanelEntries(t)[0].name, "HOME.ROL");
    }
    EXPECT_EQ(SettledScreenFaults(t), "") << t.Dump();
    t.Send("\r");  // nothing to play, or no player where the song is
    t.Pump(Millis{100});
    s.ExpectQuiet();
    s.EndWithEsc();
    EXPECT_EQ(TreeChanges(before, Snapshot(SandboxRoot(box))), "");
}

INSTANTIATE_TEST_SUITE_P(Hostile, HostileDenied, ::testing::ValuesIn(DeniedCases), CaseName<DeniedCase>);

// ---------------------------------------------------------------------------------------
// Things that vanish, and players that misbehave.

TEST(HostileVanishing, SoundFolderRemovedWhileTheShellRunsPlaysNothing) {
    ShellSandbox box;
    TempDir logDir;
    const std::string log = logDir.Path + "/players.log";
    std::string adlib = box.DriveC() + "/adlib";
    ASSERT_TRUE(fs::create_directory(adlib));
    ASSERT_TRUE(LoggingPlayers(adlib));
    for (const char* n : {"one.rol", "two.rol"}) ASSERT_TRUE(WriteBytes(adlib + "/" + n, n));
    StartOptions options = box.Options();
    options.env.emplace_back("HOSTILE_LOG", log);
    TreeState before = Snapshot(SandboxRoot(box));
    Session s(options);
    PtyTerminal& t = s.T();
    ASSERT_TRUE(WaitForStatusHeadings(t)) << t.Dump();
    ASSERT_TRUE(WaitForSelected(t, 1)) << t.Dump();
    EXPECT_EQ(TreeChanges(before, Snapshot(SandboxRoot(box))), "");

    fs::remove_all(adlib);
    TreeState removed = Snapshot(SandboxRoot(box));
    t.Send("\r");
    t.Send(Down);
    ASSERT_TRUE(WaitForSelected(t, 2)) << t.Dump();
    t.Send("\r");
    t.Send(Home);
    ASSERT_TRUE(WaitForSelected(t, 1)) << t.Dump();
    EXPECT_EQ(t.Text(4, 41, 12), "INSTRUCTIONS") << t.Dump();
    EXPECT_EQ(SettledScreenFaults(t), "") << t.Dump();
    EXPECT_EQ(ReadFile(log), "") << "a player ran";
    s.ExpectQuiet();
    s.EndWithEsc();
    EXPECT_EQ(TreeChanges(removed, Snapshot(SandboxRoot(box))), "");
}

// The start folder goes while the shell runs: playing still works, and so does the way out.
TEST(HostileVanishing, StartFolderRemovedWhileTheShellRuns) {
    ShellSandbox box;
    TempDir logDir;
    const std::string log = logDir.Path + "/players.log";
    std::string adlib = box.DriveC() + "/adlib";
    ASSERT_TRUE(fs::create_directory(adlib));
    ASSERT_TRUE(LoggingPlayers(adlib));
    for (const char* n : {"one.rol", "two.rol"}) ASSERT_TRUE(WriteBytes(adlib + "/" + n, n));
    StartOptions options = box.Options();
    options.env.emplace_back("HOSTILE_LOG", log);
    Session s(options);
    PtyTerminal& t = s.T();
    ASSERT_TRUE(WaitForStatusHeadings(t)) << t.Dump();
    ASSERT_TRUE(WaitForSelected(t, 1)) << t.Dump();
    ASSERT_TRUE(fs::remove(box.Work()));
    TreeState removed = Snapshot(SandboxRoot(box));
    for (int k = 1; k <= 2; ++k) {
        t.Send("\r");
        ASSERT_TRUE(t.WaitUntil([&] { return ReadLog(log).size() == static_cast<std::size_t>(k); })) << t.Dump();
        ASSERT_TRUE(WaitNoChildren(s.Shell(), DefaultWait));
        t.Send(k == 1 ? Down : Home);
        ASSERT_TRUE(WaitForSelected(t, k == 1 ? 2 : 1)) << t.Dump();
    }
    EXPECT_EQ(ReadLog(log), (std::vector<std::vector<std::string>>{{"one.rol"}, {"two.rol"}}));
    EXPECT_EQ(SettledScreenFaults(t), "") << t.Dump();
    s.ExpectQuiet();
    s.EndWithEsc();
    EXPECT_EQ(TreeChanges(removed, Snapshot(SandboxRoot(box))), "");
}

TEST(HostileVanishing, SongRemovedBeforeEnterFailsInThePlayerOnly) {
    ShellSandbox box;
    std::string adlib = box.DriveC() + "/adlib";
    ASSERT_TRUE(fs::create_directory(adlib));
    fs::create_symlink(QuirnetPlayer(), adlib + "/playrol.exe");
    fs::create_symlink(QuirnetPlayer(), adlib + "/play.exe");
    for (const char* n : {"gone.rol", "kept.rol", "standard.bnk"}) {
        ASSERT_TRUE(WriteBytes(adlib + "/" + n, n));
    }
    Session s(box.Options());
    PtyTerminal& t = s.T();
    ASSERT_TRUE(WaitForStatusHeadings(t)) << t.Dump();
    ASSERT_TRUE(WaitForSelected(t, 1)) << t.Dump();
    ASSERT_EQ(PanelEntries(t)[0].name, "GONE.ROL");
    ASSERT_TRUE(fs::remove(adlib + "/gone.rol"));
    TreeState before = Snapshot(SandboxRoot(box));
    std::size_t bytes = t.BytesReceived();
    t.Send("\r");
    // The player's box over the shell's screen waits for a key; then the shell paints its
    // screen again.
    ASSERT_TRUE(t.WaitForScreenText("The song cannot be found.")) << t.Dump();
    EXPECT_NE(t.ScreenText().find(" GONE.ROL "), std::string::npos) << t.Dump();
    EXPECT_NE(t.ScreenText().find("QUIRNET"), std::string::npos) << t.Dump();
    EXPECT_FALSE(ChildProcesses(s.Shell()).empty()) << "the box did not wait";
    t.Send(" ");
    ASSERT_TRUE(WaitNoChildren(s.Shell(), DefaultWait));
    t.Pump(Millis{100});
    EXPECT_NE(t.Transcript().find("GONE.ROL: The song cannot be found.", bytes), std::string::npos);
    t.Send(Down);
    ASSERT_TRUE(WaitForSelected(t, 2)) << t.Dump();
    EXPECT_EQ(t.Text(4, 41, 12), "INSTRUCTIONS") << t.Dump();
    EXPECT_EQ(t.ScreenText().find("cannot be found"), std::string::npos) << t.Dump();
    EXPECT_EQ(SettledScreenFaults(t), "") << t.Dump();
    s.ExpectQuiet();
    s.EndWithEsc();
    EXPECT_EQ(TreeChanges(before, Snapshot(SandboxRoot(box))), "");
}

TEST(HostilePlayers, PlayerKilledBySegvLeavesTheShellWhole) {
    ShellSandbox box;
    std::string trak = box.DriveC() + "/trakblas";
    ASSERT_TRUE(fs::create_directory(trak));
    // Each run is noted outside the drive, so that the next key waits for the crash before
    // it (a key typed while the program starts is the program's).
    TempDir notes;
    const std::string runs = notes.Path + "/runs";
    ASSERT_TRUE(WriteScript(trak + "/trak.exe", "ulimit -c 0\necho run >>'" + runs + "'\nkill -SEGV $$\n"));
    ASSERT_TRUE(WriteBytes(trak + "/crash.mod", "mod"));
    ASSERT_TRUE(WriteBytes(trak + "/next.mod", "mod"));
    TreeState before = Snapshot(SandboxRoot(box));
    Session s(box.Options());
    PtyTerminal& t = s.T();
    ASSERT_TRUE(WaitForStatusHeadings(t)) << t.Dump();
    ASSERT_TRUE(WaitForSelected(t, 1)) << t.Dump();
    for (int i = 0; i < 3; ++i) {
        t.Send("\r");
        const std::size_t noted = 4 * static_cast<std::size_t>(i + 1);  // "run\n" a start
        ASSERT_TRUE(t.WaitUntil([&] { return ReadFile(runs).size() == noted; })) << t.Dump();
        ASSERT_TRUE(WaitNoChildren(s.Shell(), DefaultWait));
    }
    t.Send(Down);
    ASSERT_TRUE(WaitForSelected(t, 2)) << t.Dump();
    ASSERT_FALSE(t.Exit()) << t.Dump();
    EXPECT_EQ(SettledScreenFaults(t), "") << t.Dump();
    s.ExpectQuiet();
    s.EndWithEsc();
    EXPECT_EQ(TreeChanges(before, Snapshot(SandboxRoot(box))), "");
}

// A program that sets no cursor shape of its own finds the cursor as the shell left it:
// hidden at the menu.
TEST(HostilePlayers, AProgramRunsWithTheCursorTheShellGaveIt) {
    ShellSandbox box;
    std::string trak = box.DriveC() + "/trakblas";
    ASSERT_TRUE(fs::create_directory(trak));
    ASSERT_TRUE(WriteScript(trak + "/trak.exe", "printf 'program runs'\nsleep 1\n"));
    ASSERT_TRUE(WriteBytes(trak + "/song.mod", "mod"));
    Session s(box.Options());
    PtyTerminal& t = s.T();
    ASSERT_TRUE(WaitForStatusHeadings(t)) << t.Dump();
    ASSERT_TRUE(WaitForSelected(t, 1)) << t.Dump();
    EXPECT_FALSE(t.CursorVisible()) << t.Dump();
    t.Send("\r");
    // The program writes where the shell's last write ended: after the clock, at the row's
    // end, its words wrap onto the next row.
    auto ran = [&] {
        std::string text = t.ScreenText();
        text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
        return text.find("program runs") != std::string::npos;
    };
    ASSERT_TRUE(t.WaitUntil(ran)) << t.Dump();
    EXPECT_FALSE(t.CursorVisible()) << t.Dump();
    ASSERT_TRUE(WaitNoChildren(s.Shell(), DefaultWait));
    s.EndWithEsc();
}

// A player that ends with the terminal in a state of its own: its own screen left, modes of
// its own set (scroll region, origin, insert, no wrap, line-drawing set, colours, hidden
// cursor, raw and no echo). The shell's screen afterwards is its own again, on the alternate
// screen, and at the end the user's screen is there as it was.
struct LeftoverCase {
    const char* name;
    const char* body;
};

const LeftoverCase LeftoverCases[] = {
    {"LeavesTheAlternateScreen",
     "printf '\\033[?1049h\\033[2J\\033[Hplayer screen'\n"
     "printf '\\033[?1049l'\n"},
    {"LeavesColoursSet", "printf '\\033[1;5;31;47mplayer'\n"},
    {"LeavesModesSet",
     "printf '\\033[5;10r\\033[?6h\\033[4h\\033[?7l\\033(0\\033[5;31;47m"
     "\\033[?25l\\033[?1h\\033=qqqq'\nstty raw -echo\n"},
    {"CrashesWithModesSet",
     "printf '\\033[?1049l\\033[3;7r\\033[?6h\\033[4h\\033(0x'\n"
     "ulimit -c 0\nkill -SEGV $$\n"},
};

void PrintTo(const LeftoverCase& c, std::ostream* os) { *os << c.name; }

class HostileLeftovers : public ::testing::TestWithParam<LeftoverCase> {};

TEST_P(HostileLeftovers, TheShellScreenComesBackWhole) {
    ShellSandbox box;
    std::string trak = box.DriveC() + "/trakblas";
    ASSERT_TRUE(fs::create_directory(trak));
    // The run is noted outside the drive, so that Down waits for it to be over (a key typed
    // while the program starts is the program's).
    TempDir notes;
    const std::string runs = notes.Path + "/runs";
    ASSERT_TRUE(WriteScript(trak + "/trak.exe", "echo run >>'" + runs + "'\n" + GetParam().body));
    ASSERT_TRUE(WriteBytes(trak + "/first.mod", "mod"));
    ASSERT_TRUE(WriteBytes(trak + "/second.mod", "mod"));
    TreeState before = Snapshot(SandboxRoot(box));
    Session s(box.Options());
    PtyTerminal& t = s.T();
    ASSERT_TRUE(WaitForStatusHeadings(t)) << t.Dump();
    ASSERT_TRUE(WaitForSelected(t, 1)) << t.Dump();
    t.Send("\r");
    ASSERT_TRUE(t.WaitUntil([&] { return !ReadFile(runs).empty(); })) << t.Dump();
    ASSERT_TRUE(WaitNoChildren(s.Shell(), DefaultWait));
    // A key typed before the shell has its own key mode back went the program's way.
    ASSERT_TRUE(t.WaitUntil([&] { return !t.Cooked(); })) << t.Dump();
    t.Send(Down);
    ASSERT_TRUE(WaitForSelected(t, 2)) << t.Dump();
    t.Pump(Millis{50});
    EXPECT_EQ(SettledScreenFaults(t), "") << t.Dump();
    EXPECT_TRUE(t.AltScreen()) << t.Dump();
    EXPECT_FALSE(t.CursorVisible()) << t.Dump();
    s.ExpectQuiet();
    s.EndWithEsc();
    EXPECT_EQ(t.TrimmedRow(0), Marker) << t.Dump();
    EXPECT_EQ(TreeChanges(before, Snapshot(SandboxRoot(box))), "");
}

INSTANTIATE_TEST_SUITE_P(Hostile, HostileLeftovers, ::testing::ValuesIn(LeftoverCases), CaseName<LeftoverCase>);

// ---------------------------------------------------------------------------------------
// The terminal and the command line.

TEST(HostileTerminal, ResizesInABurstOfKeysEndOnAWholeScreen) {
    ShellSandbox box;
    std::string adlib = box.DriveC() + "/adlib";
    ASSERT_TRUE(fs::create_directory(adlib));
    for (int i = 1; i <= 40; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/s%02d.rol", i);
        ASSERT_TRUE(WriteBytes(adlib + name, std::string(static_cast<std::size_t>(i), 'x')));
    }
    TreeState before = Snapshot(SandboxRoot(box));
    Session s(box.Options());
    PtyTerminal& t = s.T();
    ASSERT_TRUE(WaitForStatusHeadings(t)) << t.Dump();
    ASSERT_TRUE(WaitForSelected(t, 1)) << t.Dump();
    const int sizes[][2] = {{24, 80}, {30, 100}, {5, 20}, {25, 79}, {60, 200}, {1, 1}, {25, 80}};
    int downs = 0;
    for (int round = 0; round < 4; ++round) {
        for (const auto& size : sizes) {
            t.Send(Down);
            ++downs;
            t.Resize(size[0], size[1]);
            t.Send(Down);
            ++downs;
            t.Pump();
        }
    }
    t.Resize(25, 80);
    const int selected = std::min(1 + downs, 40);
    ASSERT_TRUE(WaitForSelected(t, selected, Millis{5000})) << t.Dump();
    // The clock's second may repaint in between; the screen stands either way.
    t.Pump(Millis{100});
    EXPECT_EQ(SettledScreenFaults(t), "") << t.Dump();
    EXPECT_EQ(t.ScreenText().find("needs"), std::string::npos) << t.Dump();
    std::optional<PanelRow> sel = SelectedRow(t);
    ASSERT_TRUE(sel);
    char name[16];
    std::snprintf(name, sizeof name, "S%02d.ROL", selected);
    EXPECT_EQ(sel->name, name);
    EXPECT_EQ(sel->size, selected);
    s.ExpectQuiet();
    s.EndWithEsc();
    EXPECT_EQ(TreeChanges(before, Snapshot(SandboxRoot(box))), "");
}

// Bytes no key sends alone, sequences of keys the shell has no use for, and what terminals
// report on their own (focus, mouse, paste brackets, answers to queries): none of it moves
// the selection, plays, beeps or ends the shell; XON/XOFF and the other line controls are
// plain bytes in raw mode, so none of them stops the output either.
TEST(HostileTerminal, KeyboardNoiseIsReadAndDoesNothing) {
    ShellSandbox box;
    std::string adlib = box.DriveC() + "/adlib";
    ASSERT_TRUE(fs::create_directory(adlib));
    for (const char* n : {"one.rol", "two.rol"}) ASSERT_TRUE(WriteBytes(adlib + "/" + n, n));
    TreeState before = Snapshot(SandboxRoot(box));
    Session s(box.Options());
    PtyTerminal& t = s.T();
    ASSERT_TRUE(WaitForStatusHeadings(t)) << t.Dump();
    ASSERT_TRUE(WaitForSelected(t, 1)) << t.Dump();
    std::string noise(1, '\0');
    for (int b = 1; b < 0x20; ++b) {
        if (b != 3 && b != 0x1B) noise += static_cast<char>(b);  // Ctrl-C and Esc mean something
    }
    noise += " [\\]^_`{|}~\x7f";
    for (int b = 0x80; b < 0x100; ++b) noise += static_cast<char>(b);
    for (const char* seq : {"\xc0\xaf",
                            "\xed\xa0\x80",
                            "\xf4\x8f\xbf\xbf",
                            "\xf5\x80\x80\x80",
                            "\xc3\xa9",
                            "\xe2\x82\xac",
                            "\xe2\x94",
                            "\x1b[I",
                            "\x1b[O",
                            "\x1b[200~\x1b[201~",
                            "\x1b[?1;2c",
                            "\x1b[<0;1;1M",
                            "\x1b[<0;1;1m",
                            "\x1b[99999999999999999999~",
                            "\x1b[24;80R",
                            "\x1b[2A",
                            "\x1b[3;5~",
                            "\x1b[15;5~",
                            "\x1bOP",
                            "\x1b[[A",
                            "\x1b[1;2$",
                            "\x1b\x1b[C",
                            "\x1b[\x01",
                            "\x1b[",
                            "\x1bO"}) {
        noise += seq;
    }
    std::size_t rings = std::count(t.Transcript().begin(), t.Transcript().end(), '\a');
    t.Send(noise);
    t.Send(Down);
    ASSERT_TRUE(WaitForSelected(t, 2)) << t.Dump();  // the keys before it were all read
    t.Send("\x1b[A");
    ASSERT_TRUE(WaitForSelected(t, 1)) << t.Dump();
    t.Pump(Millis{100});
    ASSERT_FALSE(t.Exit()) << t.Dump();
    EXPECT_EQ(std::count(t.Transcript().begin(), t.Transcript().end(), '\a'), rings) << "a beep";
    EXPECT_EQ(SettledScreenFaults(t), "") << t.Dump();
    s.ExpectQuiet();
    s.EndWithEsc();
    EXPECT_EQ(TreeChanges(before, Snapshot(SandboxRoot(box))), "");
}

struct ArgsCase {
    const char* name;
    std::vector<std::string> (*args)();
};

std::string Bytes(int from, int to) {
    std::string s;
    for (int b = from; b <= to; ++b) s += static_cast<char>(b);
    return s;
}

const ArgsCase ArgsCases[] = {
    {"HundredThousandCharacters", [] { return std::vector<std::string>{std::string(100000, 'A')}; }},
    {"SwitchWithAHugeTail", [] { return std::vector<std::string>{"-A" + std::string(100000, 'T')}; }},
    {"HighBytes", [] { return std::vector<std::string>{Bytes(0x80, 0xFF)}; }},
    {"ControlBytes",
     [] {
         return std::vector<std::string>{Bytes(1, 0x1F), "\x1b[2J\x1b[?1049l\x1b]0;x\x07"};
     }},
    {"ShellSyntax",
     [] {
         return std::vector<std::string>{
             "$(touch pwned)", "`touch pwned`", ";touch pwned", "|touch pwned", "&&", ">pwned", "*"};
     }},
    {"EveryByteAsAnArgument",
     [] {
         std::vector<std::string> args;
         for (int b = 1; b < 256; ++b) {
             if (b != '?') args.emplace_back(1, static_cast<char>(b));  // "?" asks for help
         }
         return args;
     }},
};

void PrintTo(const ArgsCase& c, std::ostream* os) { *os << c.name; }

class HostileArgs : public ::testing::TestWithParam<ArgsCase> {};

// The shell starts as without them, both kinds listed.
TEST_P(HostileArgs, AreIgnored) {
    ShellSandbox box;
    ASSERT_TRUE(fs::create_directory(box.DriveC() + "/adlib"));
    ASSERT_TRUE(fs::create_directory(box.DriveC() + "/trakblas"));
    ASSERT_TRUE(WriteBytes(box.DriveC() + "/adlib/song.rol", "rol"));
    ASSERT_TRUE(WriteBytes(box.DriveC() + "/trakblas/tune.mod", "mod"));
    TreeState before = Snapshot(SandboxRoot(box));
    Session s(box.Options(GetParam().args()));
    PtyTerminal& t = s.T();
    ASSERT_TRUE(WaitForStatusHeadings(t)) << t.Dump();
    ASSERT_TRUE(WaitForSelected(t, 1)) << t.Dump();
    std::vector<PanelRow> rows = PanelEntries(t);
    ASSERT_EQ(rows.size(), 2u) << t.Dump();
    EXPECT_EQ(rows[0].name, "SONG.ROL");
    EXPECT_EQ(rows[1].name, "TUNE.MOD");
    EXPECT_EQ(SettledScreenFaults(t), "") << t.Dump();
    s.ExpectQuiet();
    s.EndWithEsc();
    EXPECT_EQ(TreeChanges(before, Snapshot(SandboxRoot(box))), "");
}

INSTANTIATE_TEST_SUITE_P(Hostile, HostileArgs, ::testing::ValuesIn(ArgsCases), CaseName<ArgsCase>);

// Standard input, output and error closed or elsewhere, the terminal still the controlling
// one: the shell works on the terminal all the same, and writes nothing to them.
struct StdioCase {
    const char* name;
    const char* redirections;  // sh syntax, on the exec of the shell; OUT and ERR are files
};

const StdioCase StdioCases[] = {
    {"InputFromDevNull", "0</dev/null"},
    {"OutputToDevNull", "1>/dev/null"},
    {"ErrorToDevNull", "2>/dev/null"},
    {"InputClosed", "0<&-"},
    {"OutputClosed", "1>&-"},
    {"ErrorClosed", "2>&-"},
    {"AllClosed", "0<&- 1>&- 2>&-"},
    {"OutputAndErrorToFiles", "0</dev/null 1>\"$OUT\" 2>\"$ERR\""},
};

void PrintTo(const StdioCase& c, std::ostream* os) { *os << c.name; }

class HostileStdio : public ::testing::TestWithParam<StdioCase> {};

TEST_P(HostileStdio, TheShellStillWorksOnTheTerminal) {
    ShellSandbox box;
    TempDir outDir;
    const std::string out = outDir.Path + "/out", err = outDir.Path + "/err";
    ASSERT_TRUE(fs::create_directory(box.DriveC() + "/adlib"));
    for (const char* n : {"one.rol", "two.rol"}) {
        ASSERT_TRUE(WriteBytes(box.DriveC() + "/adlib/" + n, n));
    }
    StartOptions options = box.Options();
    std::vector<std::string> shell = options.argv;
    options.argv = {"/bin/sh", "-c", std::string("exec \"$@\" ") + GetParam().redirections, "sh"};
    options.argv.insert(options.argv.end(), shell.begin(), shell.end());
    options.env.emplace_back("OUT", out);
    options.env.emplace_back("ERR", err);
    TreeState before = Snapshot(SandboxRoot(box));
    Session s(options);
    PtyTerminal& t = s.T();
    ASSERT_TRUE(WaitForStatusHeadings(t)) << t.Dump();
    ASSERT_TRUE(WaitForSelected(t, 1)) << t.Dump();
    t.Send(Down);
    ASSERT_TRUE(WaitForSelected(t, 2)) << t.Dump();
    EXPECT_EQ(SettledScreenFaults(t), "") << t.Dump();
    s.ExpectQuiet({"/dev/null", out, err});
    s.EndWithEsc();
    EXPECT_EQ(TreeChanges(before, Snapshot(SandboxRoot(box))), "");
    EXPECT_EQ(ReadFile(out), "");
    EXPECT_EQ(ReadFile(err), "");
}

INSTANTIATE_TEST_SUITE_P(Hostile, HostileStdio, ::testing::ValuesIn(StdioCases), CaseName<StdioCase>);

// ---------------------------------------------------------------------------------------
// No controlling terminal at all.

struct Detached {
    std::optional<ExitStatus> status;  // none when it did not end in time
    std::string out, err;
};

// A program in a session of its own, without a terminal: standard input /dev/null, output
// and error into pipes, or all three closed.
Detached RunDetached(const StartOptions& options, bool closeAll, Millis timeout) {
    Detached result;
    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0) return result;
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return result;
    }
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry(*e);
        std::string name = entry.substr(0, entry.find('='));
        bool drop = std::find(options.unsetEnv.begin(), options.unsetEnv.end(), name) != options.unsetEnv.end();
        for (const auto& [n, v] : options.env) drop = drop || n == name;
        if (!drop) env.push_back(entry);
    }
    for (const auto& [n, v] : options.env) env.push_back(n + "=" + v);
    env.push_back("TERM=" + options.term);
    std::vector<char*> argv, envp;
    for (const std::string& a : options.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        if (closeAll) {
            close(0);
            close(1);
            close(2);
        } else {
            int null = open("/dev/null", O_RDONLY);
            dup2(null, 0);
            dup2(outPipe[1], 1);
            dup2(errPipe[1], 2);
        }
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
        close_range(3, ~0U, 0);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    if (pid < 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        return result;
    }
    auto deadline = Clock::now() + timeout;
    bool outOpen = true, errOpen = true;
    int status = 0;
    for (;;) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            result.status = ExitStatus::FromWait(status);
            break;
        }
        if (Clock::now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        pollfd p[2] = {{outOpen ? outPipe[0] : -1, POLLIN, 0}, {errOpen ? errPipe[0] : -1, POLLIN, 0}};
        poll(p, 2, 10);
        char buffer[4096];
        for (int i = 0; i < 2; ++i) {
            if ((p[i].revents & (POLLIN | POLLHUP)) == 0) continue;
            ssize_t n = read(i == 0 ? outPipe[0] : errPipe[0], buffer, sizeof buffer);
            if (n > 0) {
                (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
            } else {
                (i == 0 ? outOpen : errOpen) = false;
            }
        }
    }
    char buffer[4096];
    fcntl(outPipe[0], F_SETFL, O_NONBLOCK);
    fcntl(errPipe[0], F_SETFL, O_NONBLOCK);
    for (ssize_t n; (n = read(outPipe[0], buffer, sizeof buffer)) > 0;) {
        result.out.append(buffer, static_cast<std::size_t>(n));
    }
    for (ssize_t n; (n = read(errPipe[0], buffer, sizeof buffer)) > 0;) {
        result.err.append(buffer, static_cast<std::size_t>(n));
    }
    close(outPipe[0]);
    close(errPipe[0]);
    return result;
}

TEST(HostileNoTerminal, OneLineOnStandardErrorAndExitCode1) {
    ShellSandbox box;
    TreeState before = Snapshot(SandboxRoot(box));
    for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"-A", "+t"}}) {
        Detached run = RunDetached(box.Options(args), false, Millis{5000});
        ASSERT_TRUE(run.status) << "did not end";
        EXPECT_TRUE(run.status->IsExit(1)) << run.status->Describe();
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(run.err.empty());
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_TRUE(run.err.ends_with("\n")) << run.err;
    }
    Detached closed = RunDetached(box.Options(), true, Millis{5000});
    ASSERT_TRUE(closed.status) << "did not end";
    EXPECT_TRUE(closed.status->IsExit(1)) << closed.status->Describe();
    EXPECT_EQ(TreeChanges(before, Snapshot(SandboxRoot(box))), "");
}

// In a session of its own the pty is no longer its terminal, though its descriptors still
// lead there: the line goes to standard error, and the terminal is left as it was.
TEST(HostileNoTerminal, NewSessionBesideThePtyLeavesItAlone) {
    ASSERT_EQ(access("/usr/bin/setsid", X_OK), 0) << "setsid (util-linux) is needed";
    ShellSandbox box;
    StartOptions options = box.Options();
    options.argv.insert(options.argv.begin(), {"/usr/bin/setsid", "--wait"});
    TreeState before = Snapshot(SandboxRoot(box));
    Session s(options, false);
    PtyTerminal& t = s.T();
    s.ExpectHandedBack(1);
    EXPECT_FALSE(t.EverAltScreen()) << t.Dump();
    EXPECT_FALSE(t.EverCursorHidden()) << t.Dump();
    EXPECT_EQ(t.TrimmedRow(0), Marker);
    EXPECT_NE(t.TrimmedRow(1), "") << t.Dump();
    EXPECT_EQ(t.TrimmedRow(2), "") << t.Dump();
    EXPECT_EQ(t.Cursor(), (Position{2, 0})) << t.Dump();
    EXPECT_EQ(TreeChanges(before, Snapshot(SandboxRoot(box))), "");
}

}  // namespace
}  // namespace term

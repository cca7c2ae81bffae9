#include "platform/posix/posix_files.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>

#include "posix_fixture.h"

namespace {

using posixtest::Cwd;
using posixtest::TempTree;

struct Seen {
    std::int32_t Size;
    std::uint8_t Attributes;
};

// Everything a search of the current directory hands out, by name.
std::map<std::string, Seen> Search(platform::FileSystem& fs, std::string_view pattern, std::uint8_t mask = 0xFF) {
    std::map<std::string, Seen> out;
    platform::DirSearch s;
    platform::SearchMatch m;
    for (bool ok = fs.FindFirst(pattern, mask, s, m); ok; ok = fs.FindNext(s, m)) {
        EXPECT_FALSE(out.count(m.Name.Str())) << "listed twice: " << m.Name.Str();
        out[m.Name.Str()] = {m.Size, m.Attributes};
    }
    return out;
}

std::set<std::string> Names(const std::map<std::string, Seen>& found) {
    std::set<std::string> s;
    for (auto& [name, seen] : found) s.insert(name);
    return s;
}

class PosixFilesTest : public posixtest::PosixTest {
protected:
    TempTree T;
};

TEST_F(PosixFilesTest, HostNamesAreSeenAsTheirDosNamesAndResolveBack) {
    std::string mix = T.Dir("mix");
    std::map<std::string, std::string> expected = {
        {"Monkey Island.mod", "MONKEY~1.MOD"},
        {"song.rol", "SONG.ROL"},
        {"A.ROL", "A~1.ROL"},
        {"a.rol", "A~2.ROL"},
        {"Caf\xc3\xa9.mod", "CAF_~1.MOD"},
        {"my song.mus", "MYSONG~1.MUS"},
        {".hidden.rol", "HIDDEN~1.ROL"},
        {"README", "README"},
    };
    for (auto& [host, dos] : expected) T.File("mix/" + host, host);
    T.Dir("mix/Sub Folder");
    expected["Sub Folder"] = "SUBFOL~1";
    Env.Set("QUIRNET_DRIVE_C", T.Root);
    Enter(mix);
    posix::PosixFiles fs;
    EXPECT_EQ(fs.CurrentDir(), "C:\\MIX");

    auto first = Search(fs, "*.*");
    std::set<std::string> want;
    for (auto& [host, dos] : expected) want.insert(dos);
    EXPECT_EQ(Names(first), want);
    EXPECT_EQ(Names(Search(fs, "*.*")), want) << "a second scan gives other names";
    for (auto& [host, dos] : expected) {
        EXPECT_EQ(fs.HostPathOf(dos), mix + "/" + host) << dos;
        std::string lower = dos;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(fs.HostPathOf(lower), mix + "/" + host) << lower;
    }
    EXPECT_EQ(first["HIDDEN~1.ROL"].Attributes & platform::AttrHidden, platform::AttrHidden);
    EXPECT_EQ(first["SONG.ROL"].Size, 8);
    EXPECT_EQ(first["SUBFOL~1"].Attributes, platform::AttrDirectory);
    EXPECT_EQ(first["SUBFOL~1"].Size, 0);
    // Host names are no DOS names: a long name does not resolve.
    EXPECT_EQ(fs.HostPathOf("Monkey Island.mod"), "");
    EXPECT_EQ(fs.HostPathOf("a.rol"), "") << "a case twin is reached by its alias only";
}

// Random host names, bytes 1 to 255 but "/", up to the longest a name may be.
TEST_F(PosixFilesTest, RandomNamesGetDistinctDosNamesThatLeadBackToTheirFiles) {
    std::string dir = T.Dir("random");
    std::mt19937 rng(77);
    std::set<std::string> hosts;
    const std::string common = "aA. b~-_";
    while (hosts.size() < 300) {
        std::size_t len = rng() % 20 == 0 ? 255 : rng() % 16 + 1;
        std::string s;
        for (std::size_t i = 0; i < len; ++i) {
            char c = rng() % 2 ? common[rng() % common.size()] : static_cast<char>(rng() % 255 + 1);
            s += c == '/' ? 'x' : c;
        }
        if (s == "." || s == "..") continue;
        int fd = open((dir + "/" + s).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) continue;
        close(fd);
        hosts.insert(s);
    }
    Env.Set("QUIRNET_DRIVE_C", T.Root);
    Enter(dir);
    posix::PosixFiles fs;
    auto found = Search(fs, "*.*");
    EXPECT_EQ(found.size(), hosts.size());
    std::set<std::string> reached;
    for (auto& [dos, seen] : found) {
        std::string host = fs.HostPathOf(dos);
        ASSERT_EQ(host.rfind(dir + "/", 0), 0u) << dos << " -> " << host;
        reached.insert(host.substr(dir.size() + 1));
        EXPECT_EQ(fs.LocateFile(dos, ""), dos);
    }
    EXPECT_EQ(reached, hosts);
}

// A catalogue that stops early keeps the names that sort first, so matches come in byte
// order of the host names, aliases and 8.3 names alike, whatever order the folder keeps.
TEST_F(PosixFilesTest, SearchHandsOutMatchesInByteOrderOfTheHostNames) {
    std::string dir = T.Dir("order");
    for (const char* host : {"b.rol", "Zed Song.rol", "apple pie.rol", "C.MOD", "A.ROL", "aa.rol", "Zed.ROL"})
        T.File(std::string("order/") + host);
    Env.Set("QUIRNET_DRIVE_C", T.Root);
    Enter(dir);
    posix::PosixFiles fs;
    auto inOrder = [&](std::string_view pattern) {
        std::vector<std::string> out;
        platform::DirSearch s;
        platform::SearchMatch m;
        for (bool ok = fs.FindFirst(pattern, 0xFF, s, m); ok; ok = fs.FindNext(s, m)) out.push_back(m.Name.Str());
        return out;
    };
    using List = std::vector<std::string>;
    EXPECT_EQ(inOrder("*.rol"), (List{"A.ROL", "ZEDSON~1.ROL", "ZED.ROL", "AA.ROL", "APPLEP~1.ROL", "B.ROL"}));
    EXPECT_EQ(inOrder("*.*"), (List{"A.ROL", "C.MOD", "ZEDSON~1.ROL", "ZED.ROL", "AA.ROL", "APPLEP~1.ROL", "B.ROL"}));
    EXPECT_EQ(inOrder("*.r?l"), (List{"A.ROL", "ZEDSON~1.ROL", "ZED.ROL", "AA.ROL", "APPLEP~1.ROL", "B.ROL"}));
    EXPECT_EQ(inOrder("?.*"), (List{"A.ROL", "C.MOD", "B.ROL"}));
}

TEST_F(PosixFilesTest, WildcardsWorkWithinBaseAndExtension) {
    std::string dir = T.Dir("w");
    for (const char* n : {"song.rol", "sang.rol", "song.mus", "song.snd", "tune.mod", "tune", "longer name.rol"})
        T.File(std::string("w/") + n);
    T.Dir("w/adlib");
    Env.Set("QUIRNET_DRIVE_C", T.Root);
    Enter(dir);
    posix::PosixFiles fs;
    using S = std::set<std::string>;
    EXPECT_EQ(Names(Search(fs, "*.rol")), (S{"SONG.ROL", "SANG.ROL", "LONGER~1.ROL"}));
    EXPECT_EQ(Names(Search(fs, "*.ROL")), (S{"SONG.ROL", "SANG.ROL", "LONGER~1.ROL"}));
    EXPECT_EQ(Names(Search(fs, "s?ng.*")), (S{"SONG.ROL", "SANG.ROL", "SONG.MUS", "SONG.SND"}));
    EXPECT_EQ(Names(Search(fs, "*")), (S{"TUNE", "ADLIB"}));
    EXPECT_EQ(Names(Search(fs, "song.s*")), (S{"SONG.SND"}));
    EXPECT_EQ(Names(Search(fs, "*.xyz")), S{});
    // "." and ".." are listed below a drive's root, but never for "*.ext".
    EXPECT_EQ(Names(Search(fs, "..")), S{".."});
    EXPECT_EQ(Names(Search(fs, "*.*")).count("."), 0u);
    ASSERT_TRUE(fs.ChangeDir("\\"));
    EXPECT_EQ(Names(Search(fs, "..")), S{}) << "the root has no parent";
}

TEST_F(PosixFilesTest, SearchListsFilesAndFoldersWithTheirDosAttributes) {
    std::string dir = T.Dir("kinds");
    T.File("kinds/plain.mod", "12345");
    T.File("kinds/locked.mod", "1", 0444);
    T.File("kinds/.dot.mod", "12");
    T.Dir("kinds/folder.mod");
    T.Dir("kinds/.hidden");
    ASSERT_EQ(symlink("plain.mod", (dir + "/link.mod").c_str()), 0);
    ASSERT_EQ(symlink("folder.mod", (dir + "/dirlink.mod").c_str()), 0);
    ASSERT_EQ(symlink("nowhere.mod", (dir + "/dangle.mod").c_str()), 0);
    ASSERT_EQ(mkfifo((dir + "/pipe.mod").c_str(), 0644), 0);
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string sockPath = dir + "/sock.mod";
    ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, sockPath.c_str());
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Larger than a DOS size can hold; sparse, so it costs nothing.
    int big = open((dir + "/big.mod").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(big, 0);
    ASSERT_EQ(ftruncate(big, 3LL * 1024 * 1024 * 1024), 0);
    close(big);

    Env.Set("QUIRNET_DRIVE_C", T.Root);
    Enter(dir);
    posix::PosixFiles fs;
    auto all = Search(fs, "*.*");
    close(sock);
    using S = std::set<std::string>;
    EXPECT_EQ(Names(all), (S{"PLAIN.MOD", "LOCKED.MOD", "DOT~1.MOD", "FOLDER.MOD", "HIDDEN~1", "LINK.MOD",
                             "DIRLINK.MOD", "BIG.MOD"}));
    EXPECT_EQ(all["PLAIN.MOD"].Size, 5);
    EXPECT_EQ(all["PLAIN.MOD"].Attributes, platform::AttrArchive);
    EXPECT_EQ(all["LOCKED.MOD"].Attributes, platform::AttrArchive | platform::AttrReadOnly);
    EXPECT_EQ(all["DOT~1.MOD"].Attributes, platform::AttrArchive | platform::AttrHidden);
    EXPECT_EQ(all["HIDDEN~1"].Attributes, platform::AttrDirectory | platform::AttrHidden);
    EXPECT_EQ(all["FOLDER.MOD"].Size, 0);
    EXPECT_EQ(all["LINK.MOD"].Size, 5) << "a link shows its target";
    EXPECT_EQ(all["DIRLINK.MOD"].Attributes, platform::AttrDirectory);
    EXPECT_EQ(all["BIG.MOD"].Size, 2147483647);

    // Hidden entries and folders only when the mask admits them, as DOS does.
    EXPECT_EQ(Names(Search(fs, "*.*", 0)), (S{"PLAIN.MOD", "LOCKED.MOD", "LINK.MOD", "BIG.MOD"}));
    EXPECT_EQ(Names(Search(fs, "*.*", platform::AttrDirectory)),
              (S{"PLAIN.MOD", "LOCKED.MOD", "LINK.MOD", "BIG.MOD", "FOLDER.MOD", "DIRLINK.MOD"}));
    EXPECT_EQ(Names(Search(fs, "*.*", platform::AttrHidden)),
              (S{"PLAIN.MOD", "LOCKED.MOD", "LINK.MOD", "BIG.MOD", "DOT~1.MOD"}));
}

// Root reads every folder: the look runs in a process of its own that is another user then,
// as the terminal test of the same does with setpriv.
TEST_F(PosixFilesTest, AFolderThatCannotBeReadListsNothing) {
    std::string dir = T.Dir("closed");
    T.File("closed/song.rol");
    Env.Set("QUIRNET_DRIVE_C", T.Root);
    const bool root = geteuid() == 0;
    const uid_t nobody = 65534;
    if (root) {
        ASSERT_EQ(chmod(T.Root.c_str(), 0755), 0);
        ASSERT_EQ(chown(dir.c_str(), nobody, nobody), 0);
    }
    // 0: listed while open, nothing once closed; else the step that went wrong.
    EXPECT_EXIT(
        {
            if (root && (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0)) _exit(10);
            if (chdir(dir.c_str()) != 0) _exit(11);
            posix::PosixFiles open;
            if (Search(open, "*.*").size() != 1) _exit(12);
            posix::PosixFiles fs;
            if (chmod(dir.c_str(), 0) != 0) _exit(13);
            if (!Search(fs, "*.*").empty()) _exit(14);
            if (fs.LocateFile("SONG.ROL", "") != "") _exit(15);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    chmod(dir.c_str(), 0755);
}

TEST_F(PosixFilesTest, SearchInProgressIsNotDisturbedByLookupsOrChanges) {
    std::string dir = T.Dir("s");
    for (const char* n : {"a.mus", "b.mus", "c.mus", "a.snd"}) T.File(std::string("s/") + n);
    Env.Set("QUIRNET_DRIVE_C", T.Root);
    Enter(dir);
    posix::PosixFiles fs;
    platform::DirSearch s;
    platform::SearchMatch m;
    std::vector<std::string> seen;
    for (bool ok = fs.FindFirst("*.mus", 0xFF, s, m); ok; ok = fs.FindNext(s, m)) {
        seen.push_back(m.Name.Str());
        fs.LocateFile("A.SND", fs.CurrentDir().View());
        T.File("s/new" + std::to_string(seen.size()) + ".mus");
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"A.MUS", "B.MUS", "C.MUS"}));
}

TEST_F(PosixFilesTest, LocateFileTriesTheNameThenEachListEntryInOrder) {
    std::string c = T.Dir("c");
    T.Dir("c/adlib");
    T.Dir("c/one");
    T.Dir("c/two");
    T.Dir("c/two/play.exe");  // a folder of that name does not count
    T.File("c/adlib/playrol.exe");
    T.File("c/one/play.exe");
    T.File("c/two/trak.exe");
    T.File("c/one/trak.exe");
    Env.Set("QUIRNET_DRIVE_C", c);
    Enter(c + "/adlib");
    posix::PosixFiles fs;
    EXPECT_EQ(fs.LocateFile("playrol.exe", "C:\\ONE;C:\\TWO"), "playrol.exe") << "the bare name comes first";
    EXPECT_EQ(fs.LocateFile("PLAYROL.EXE", "C:\\ADLIB"), "PLAYROL.EXE");
    EXPECT_EQ(fs.LocateFile("play.exe", "C:\\TWO;C:\\ONE"), "C:\\ONE\\play.exe");
    EXPECT_EQ(fs.LocateFile("trak.exe", "C:\\TWO;C:\\ONE"), "C:\\TWO\\trak.exe");
    EXPECT_EQ(fs.LocateFile("trak.exe", ";c:\\one\\;C:\\TWO"), "c:\\one\\trak.exe");
    EXPECT_EQ(fs.LocateFile("trak.exe", "Q:\\NONE;C:\\NONE;C:\\TWO"), "C:\\TWO\\trak.exe");
    ASSERT_TRUE(fs.ChangeDir("C:\\ONE"));
    ASSERT_TRUE(fs.ChangeDir("\\"));
    // "C:" stands for drive C's current directory, which is its root now.
    EXPECT_EQ(fs.LocateFile("trak.exe", "C:"), "");
    ASSERT_TRUE(fs.ChangeDir("TWO"));
    EXPECT_EQ(fs.LocateFile("play.exe", "C:"), "") << "only a folder of that name here";
    EXPECT_EQ(fs.LocateFile("trak.exe", "C:"), "trak.exe");
    EXPECT_EQ(fs.LocateFile("nothing.exe", "C:\\ONE;C:\\TWO;C:\\ADLIB"), "");
    EXPECT_EQ(fs.LocateFile("..\\adlib\\playrol.exe", ""), "..\\adlib\\playrol.exe");
}

TEST_F(PosixFilesTest, EachDriveKeepsItsOwnDirectoryAndTheProcessFollows) {
    std::string c = T.Dir("c"), d = T.Dir("d");
    T.Dir("c/adlib");
    T.Dir("c/trakblas");
    T.Dir("d/music");
    T.Dir("d/music/Old Tunes");
    T.File("d/music/song.rol");
    Env.Set("QUIRNET_DRIVE_C", c);
    Env.Set("QUIRNET_DRIVE_D", d);
    Enter(d + "/music");
    posix::PosixFiles fs;
    EXPECT_EQ(fs.CurrentDir(), "D:\\MUSIC");

    // Entering c:\adlib makes C current; D keeps its own directory.
    ASSERT_TRUE(fs.ChangeDir("c:\\adlib"));
    EXPECT_EQ(fs.CurrentDir(), "C:\\ADLIB");
    EXPECT_EQ(Cwd(), c + "/adlib");
    ASSERT_TRUE(fs.ChangeDir("D:"));
    EXPECT_EQ(fs.CurrentDir(), "D:\\MUSIC");
    EXPECT_EQ(Cwd(), d + "/music");
    ASSERT_TRUE(fs.ChangeDir("oldtun~1"));
    EXPECT_EQ(fs.CurrentDir(), "D:\\MUSIC\\OLDTUN~1");
    EXPECT_EQ(Cwd(), d + "/music/Old Tunes");
    ASSERT_TRUE(fs.ChangeDir("C:"));
    EXPECT_EQ(fs.CurrentDir(), "C:\\ADLIB");
    ASSERT_TRUE(fs.ChangeDir("..\\trakblas\\.\\"));
    EXPECT_EQ(fs.CurrentDir(), "C:\\TRAKBLAS");
    EXPECT_EQ(Cwd(), c + "/trakblas");
    ASSERT_TRUE(fs.ChangeDir("..\\..\\.."));
    EXPECT_EQ(fs.CurrentDir(), "C:\\") << "no way above a drive's root";
    EXPECT_EQ(Cwd(), c);
    ASSERT_TRUE(fs.ChangeDir("D:\\MUSIC"));

    // Failures change nothing, neither the directory nor the process's.
    for (const char* bad :
         {"C:\\NOWHERE", "Q:\\", "E:", "SONG.ROL", "OLD TUNES", "\\MUSIC\\NONE", "C:\\ADLIB\\X", "1:\\", "*"}) {
        EXPECT_FALSE(fs.ChangeDir(bad)) << bad;
        EXPECT_EQ(fs.CurrentDir(), "D:\\MUSIC") << bad;
        EXPECT_EQ(Cwd(), d + "/music") << bad;
    }
    ASSERT_TRUE(fs.ChangeDir("C:"));
    EXPECT_EQ(fs.CurrentDir(), "C:\\") << "C: kept its root";
}

TEST_F(PosixFilesTest, StartDirectoryIsOnTheClosestDrive) {
    std::string c = T.Dir("c");
    T.Dir("c/inner");
    std::string d = T.Dir("c/inner/d");
    T.Dir("c/inner/d/deep");
    std::string outside = T.Dir("Outside Folder");
    Env.Set("QUIRNET_DRIVE_C", c);
    Env.Set("QUIRNET_DRIVE_D", d);
    Env.Set("QUIRNET_DRIVE_E", T / "missing");  // names no folder: no drive E
    {
        Enter(c + "/inner");
        posix::PosixFiles fs;
        EXPECT_EQ(fs.CurrentDir(), "C:\\INNER");
        EXPECT_EQ(fs.DriveFolder('e'), "");
    }
    {
        Enter(d + "/deep");
        posix::PosixFiles fs;
        EXPECT_EQ(fs.CurrentDir(), "D:\\DEEP");
    }
    {
        Enter(outside);
        posix::PosixFiles fs;
        std::string expected = fs.DosPathOf(T.Root).Str() + "\\OUTSID~1";
        EXPECT_EQ(fs.CurrentDir(), expected);
        EXPECT_EQ(expected.rfind("Z:\\TMP\\", 0), 0u) << expected;
        EXPECT_EQ(fs.HostPathOf(fs.CurrentDir().View()), outside);
        ASSERT_TRUE(fs.ChangeDir("Z:\\"));
        EXPECT_EQ(Cwd(), "/");
    }
}

TEST_F(PosixFilesTest, DriveCFallsBackToTheDataFolderAndCannotBeEnteredWhileMissing) {
    std::string data = T / "data";
    Env.Set("XDG_DATA_HOME", data);
    Enter(T.Root);
    {
        posix::PosixFiles fs;
        EXPECT_EQ(fs.DriveFolder('C'), data + "/quirnet/c");
        EXPECT_FALSE(fs.ChangeDir("C:\\"));
        EXPECT_EQ(fs.CurrentDir().At(0), 'Z');
    }
    T.Dir("data");
    T.Dir("data/quirnet");
    T.Dir("data/quirnet/c");
    {
        posix::PosixFiles fs;
        EXPECT_TRUE(fs.ChangeDir("C:\\"));
        EXPECT_EQ(Cwd(), data + "/quirnet/c");
    }
    Env.Set("XDG_DATA_HOME", std::nullopt);
    Env.Set("HOME", T / "home");
    posix::PosixFiles fs;
    EXPECT_EQ(fs.DriveFolder('C'), T / "home/.local/share/quirnet/c");
}

TEST_F(PosixFilesTest, DosPathsOfHostPaths) {
    std::string c = T.Dir("c");
    T.Dir("c/Long Folder Name");
    T.File("c/Long Folder Name/quirnet-cmd");
    Env.Set("QUIRNET_DRIVE_C", c);
    Enter(c);
    posix::PosixFiles fs;
    EXPECT_EQ(fs.DosPathOf(c + "/Long Folder Name/quirnet-cmd"), "C:\\LONGFO~1\\QUIRNE~1");
    EXPECT_EQ(fs.DosPathOf(c + "//Long Folder Name/./../Long Folder Name/"), "C:\\LONGFO~1");
    EXPECT_EQ(fs.DosPathOf("Long Folder Name"), "C:\\LONGFO~1") << "relative to the working directory";
    EXPECT_EQ(fs.DosPathOf(c), "C:\\");
    EXPECT_EQ(fs.DosPathOf("/"), "Z:\\");
    // A folder that does not exist is named as it would be.
    EXPECT_EQ(fs.DosPathOf(c + "/No Such Folder/bin"), "C:\\NOSUCH~1\\BIN");
    EXPECT_EQ(fs.HostPathOf("C:\\LONGFO~1\\QUIRNE~1"), c + "/Long Folder Name/quirnet-cmd");
    EXPECT_EQ(fs.HostPathOf("C:\\NOSUCH~1"), "");
}

// Gives the folder a change time long past, as a folder that sat untouched a while has.
void Backdate(const std::string& folder) {
    timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 3600;
    times[1] = times[0];
    ASSERT_EQ(utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
}

TEST_F(PosixFilesTest, ANamesChangeInTheFolderIsSeenAtOnce) {
    std::string dir = T.Dir("m");
    T.File("m/Monkey Island.mod");
    T.File("m/song.mus");
    Backdate(dir);
    Env.Set("QUIRNET_DRIVE_C", T.Root);
    Enter(dir);
    posix::PosixFiles fs;
    EXPECT_EQ(fs.HostPathOf("MONKEY~1.MOD"), dir + "/Monkey Island.mod");
    EXPECT_EQ(fs.LocateFile("SONG.SND", ""), "");
    // Sorts before the first one, so takes its alias.
    T.File("m/Monkey Business.mod");
    T.File("m/SONG.SND");
    EXPECT_EQ(fs.HostPathOf("MONKEY~1.MOD"), dir + "/Monkey Business.mod");
    EXPECT_EQ(fs.HostPathOf("MONKEY~2.MOD"), dir + "/Monkey Island.mod");
    EXPECT_EQ(fs.LocateFile("SONG.SND", ""), "SONG.SND");
    Backdate(dir);
    EXPECT_EQ(Names(Search(fs, "*.mod")), (std::set<std::string>{"MONKEY~1.MOD", "MONKEY~2.MOD"}));
    ASSERT_EQ(unlink((dir + "/Monkey Business.mod").c_str()), 0);
    EXPECT_EQ(fs.HostPathOf("MONKEY~1.MOD"), dir + "/Monkey Island.mod");
    EXPECT_EQ(fs.HostPathOf("MONKEY~2.MOD"), "");
}

// A folder of 10,000 long names: the aliases are taken once, not once per lookup.
TEST_F(PosixFilesTest, BigFolderStaysQuick) {
    std::string dir = T.Dir("big");
    for (int i = 0; i < 10000; ++i) {
        std::string name = dir + "/Track number " + std::to_string(i) + (i % 2 ? ".mus" : ".snd");
        int fd = open(name.c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        close(fd);
    }
    Backdate(dir);
    Env.Set("QUIRNET_DRIVE_C", T.Root);
    Enter(dir);
    posix::PosixFiles fs;
    auto start = std::chrono::steady_clock::now();
    auto found = Search(fs, "*.mus");
    ASSERT_EQ(found.size(), 5000u);
    int located = 0, n = 0;
    // As many companion tests as the catalogue has room for entries.
    for (auto& [name, seen] : found) {
        if (++n > 400) break;
        std::string companion = name.substr(0, name.size() - 3) + "snd";
        if (!fs.LocateFile(companion, fs.CurrentDir().View()).Empty()) ++located;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(located, 400);
    EXPECT_LT(seconds, 5.0);
    RecordProperty("seconds", std::to_string(seconds));
}

// A start folder deeper than any path the kernel takes: the shell starts there, leaves it
// and comes back to it by the cut text CurrentDir gave.
TEST_F(PosixFilesTest, StartFolderDeeperThanAPathIsReturnedTo) {
    Env.Set("QUIRNET_DRIVE_C", T.Root);
    std::vector<int> levels{open(T.Root.c_str(), O_RDONLY | O_DIRECTORY)};
    for (int i = 0; i < 2100; ++i) {  // 6300 bytes of path below the drive
        ASSERT_EQ(mkdirat(levels.back(), "ab", 0755), 0) << i;
        levels.push_back(openat(levels.back(), "ab", O_RDONLY | O_DIRECTORY));
        ASSERT_GE(levels.back(), 0) << i;
    }
    ASSERT_EQ(fchdir(levels.back()), 0);
    {
        posix::PosixFiles fs;
        PathText start = fs.CurrentDir();
        EXPECT_EQ(start.Str(),
                  "C:\\" + std::string("AB\\AB\\AB\\AB\\AB\\AB\\AB\\AB\\AB\\AB\\AB\\AB\\AB\\AB\\AB\\AB\\AB\\AB"
                                       "\\AB\\AB\\AB\\AB\\AB\\AB\\AB\\AB")
                               .substr(0, 76));
        ASSERT_TRUE(fs.ChangeDir("C:\\"));
        EXPECT_EQ(posixtest::Cwd(), T.Root);
        ASSERT_TRUE(fs.ChangeDir(start.View()));
        struct stat here {
        }, deep{};
        ASSERT_EQ(stat(".", &here), 0);
        ASSERT_EQ(fstat(levels.back(), &deep), 0);
        EXPECT_TRUE(here.st_dev == deep.st_dev && here.st_ino == deep.st_ino) << "not back in the start folder";
        EXPECT_EQ(fs.CurrentDir().Str(), start.Str());
        // Every other folder is reached as ever.
        ASSERT_TRUE(fs.ChangeDir("C:\\AB"));
        EXPECT_EQ(fs.CurrentDir().Str(), "C:\\AB");
    }
    ASSERT_EQ(chdir(T.Root.c_str()), 0);
    for (std::size_t i = levels.size() - 1; i > 0; --i) {
        close(levels[i]);
        ASSERT_EQ(unlinkat(levels[i - 1], "ab", AT_REMOVEDIR), 0);
    }
    close(levels[0]);
}

}  // namespace

// The installed program: the tree `cmake --install` lays out, the manual page, the Debian
// package and quirnet-install-players over a user's drive.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>

#include "platform/posix/usage.h"
#include "tool_run.h"

using namespace toolrun;
namespace fs = std::filesystem;

namespace {

ToolRun Exec(const std::string& cwd, std::vector<std::string> argv, std::vector<std::string> env = EnvWith({})) {
    std::string program = argv[0];
    return RunTool(cwd, program, std::move(argv), std::move(env), 120000);
}

// `cmake --install` of this build under prefix; true when it worked.
bool Install(const std::string& prefix) {
    ToolRun r = Exec("/", {QUIRNET_CMAKE, "--install", QUIRNET_BUILD_DIR, "--prefix", prefix});
    EXPECT_TRUE(r.Exited(0)) << r.Out << r.Err;
    return r.Exited(0);
}

// Every file and link below root, as paths relative to it.
std::set<std::string> FilesBelow(const std::string& root) {
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (!e.is_directory() || e.is_symlink()) out.insert(fs::relative(e.path(), root).string());
    return out;
}

const std::set<std::string> InstalledFiles = {
    "bin/quirnet",
    "bin/quirnet-install-players",
    "libexec/quirnet/quirnet-cmd",
    "libexec/quirnet/quirnet-player",
    "share/man/man1/quirnet.1.gz",
    "share/man/man1/quirnet-install-players.1.gz",
    "share/doc/quirnet/copyright",
    "share/doc/quirnet/changelog.gz",
};

std::string LinkTarget(const std::string& path) {
    char buf[PATH_MAX];
    ssize_t n = readlink(path.c_str(), buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

// The names that the programs' sources read with getenv.
std::set<std::string> VariablesRead() {
    std::set<std::string> names;
    const std::regex call(R"(getenv\("([A-Z_][A-Z0-9_]*)\"\))");
    for (const char* folder : {"src", "tools"})
        for (const auto& e : fs::recursive_directory_iterator(std::string(QUIRNET_SOURCE_DIR) + "/" + folder)) {
            if (!e.is_regular_file()) continue;
            std::string text = ReadFile(e.path().string());
            for (std::sregex_iterator m(text.begin(), text.end(), call), end; m != end; ++m) names.insert((*m)[1]);
        }
    return names;
}

}  // namespace

TEST(Install, LaysOutProgramHelpersAndManualPagesAndRunsFromThere) {
    TempDir root;
    const std::string prefix = root / "usr";
    ASSERT_TRUE(Install(prefix));
    EXPECT_EQ(FilesBelow(prefix), InstalledFiles);
    for (const char* program : {"bin/quirnet", "bin/quirnet-install-players", "libexec/quirnet/quirnet-cmd"})
        EXPECT_EQ(access((prefix + "/" + program).c_str(), X_OK), 0) << program;

    ToolRun version = Exec(root.Path, {prefix + "/bin/quirnet", "--version"});
    EXPECT_TRUE(version.Exited(0));
    EXPECT_EQ(version.Out, "quirnet 1.51\n");
    // The help text names the installed program.
    ToolRun help = Exec(root.Path, {prefix + "/bin/quirnet", "?"});
    EXPECT_TRUE(help.Exited(0)) << help.Err;
    EXPECT_NE(help.Out.find("\nSyntax: QUIRNET {Flags}\n"), std::string::npos) << help.Out;
}

TEST(Install, ManualPageRendersEverySectionAndEveryVariableTheProgramsRead) {
    TempDir root;
    ASSERT_TRUE(Install(root.Path));
    ToolRun man = Exec(root.Path, {"/usr/bin/man", "--warnings", "-l", root / "share/man/man1/quirnet.1.gz"},
                       EnvWith({{"MANPAGER", "cat"}, {"PAGER", "cat"}, {"MANWIDTH", "80"}, {"LANG", "C.UTF-8"}}));
    ASSERT_TRUE(man.Exited(0)) << man.Err;
    EXPECT_EQ(man.Err, "") << "groff warnings";
    std::size_t at = 0;
    for (const char* section :
         {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "KEYS", "ENVIRONMENT", "FILES", "EXIT STATUS", "EXAMPLES"}) {
        std::size_t found = man.Out.find("\n" + std::string(section) + "\n", at);
        EXPECT_NE(found, std::string::npos) << section << " missing or out of order";
        if (found != std::string::npos) at = found;
    }
    std::size_t env = man.Out.find("\nENVIRONMENT\n"), files = man.Out.find("\nFILES\n");
    ASSERT_TRUE(env != std::string::npos && files != std::string::npos && env < files);
    std::string environment = man.Out.substr(env, files - env);
    // LINES and COLUMNS are only saved and put back around the terminal library's start.
    std::set<std::string> wanted = VariablesRead();
    wanted.erase("LINES");
    wanted.erase("COLUMNS");
    for (const char* name : {"COMSPEC", "ESCDELAY", "PULSE_SERVER", "QUIRNET_DRIVE_C", "QUIRNET_RENDER_DIR", "PATH",
                             "QUIRNET_FOLDER", "QUIRNET_NAMES", "QUIRNET_KEYS", "TERM", "HOME", "XDG_DATA_HOME"})
        wanted.insert(name);
    for (const std::string& name : wanted) EXPECT_NE(environment.find(name), std::string::npos) << name;

    ToolRun other =
        Exec(root.Path, {"/usr/bin/man", "--warnings", "-l", root / "share/man/man1/quirnet-install-players.1.gz"},
             EnvWith({{"MANPAGER", "cat"}, {"PAGER", "cat"}, {"MANWIDTH", "80"}}));
    EXPECT_TRUE(other.Exited(0) && other.Err.empty()) << other.Err;
}

TEST(Install, UsageTextFitsTheTerminalAndNamesTheVariables) {
    std::string usage(posix::UsageText);
    std::size_t start = 0;
    while (start < usage.size()) {
        std::size_t end = usage.find('\n', start);
        ASSERT_NE(end, std::string::npos) << "ends with a line end";
        EXPECT_LE(end - start, 79u) << usage.substr(start, end - start);
        start = end + 1;
    }
    for (const char* name : {"QUIRNET_DRIVE_C", "QUIRNET_RENDER_DIR", "COMSPEC", "ESCDELAY", "+A", "-T", "Esc"})
        EXPECT_NE(usage.find(name), std::string::npos) << name;
}

TEST(Package, DebHoldsTheInstalledFilesUnderUsrAndRunsWhenUnpacked) {
    TempDir out;
    ToolRun pack = Exec(out.Path, {QUIRNET_CPACK, "-G", "DEB", "--config",
                                   std::string(QUIRNET_BUILD_DIR) + "/CPackConfig.cmake", "-B", out.Path});
    ASSERT_TRUE(pack.Exited(0)) << pack.Out << pack.Err;
    std::string deb;
    for (const std::string& name : Listing(out.Path))
        if (name.size() > 4 && name.substr(name.size() - 4) == ".deb") deb = out / name;
    ASSERT_FALSE(deb.empty()) << pack.Out;

    ToolRun contents = Exec(out.Path, {"/usr/bin/dpkg-deb", "-c", deb});
    ASSERT_TRUE(contents.Exited(0)) << contents.Err;
    std::set<std::string> files;
    std::istringstream lines(contents.Out);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == 'd') continue;
        std::string path = line.substr(line.rfind(' ') + 1);
        files.insert(path.substr(0, 6) == "./usr/" ? path.substr(6) : path);
    }
    EXPECT_EQ(files, InstalledFiles) << contents.Out;

    ToolRun depends = Exec(out.Path, {"/usr/bin/dpkg-deb", "-f", deb, "Package", "Version", "Depends"});
    EXPECT_NE(depends.Out.find("Package: quirnet\n"), std::string::npos) << depends.Out;
    EXPECT_NE(depends.Out.find("Version: 1.51\n"), std::string::npos) << depends.Out;
    EXPECT_NE(depends.Out.find("libc6"), std::string::npos)
        << "dependencies from the linked libraries: " << depends.Out;
    EXPECT_NE(depends.Out.find("libsdl2-2.0-0"), std::string::npos) << "the player's sound library: " << depends.Out;
    EXPECT_NE(depends.Out.find("libpulse0"), std::string::npos) << "the player's sound server library: " << depends.Out;

    const std::string unpacked = out / "root";
    ASSERT_TRUE(Exec(out.Path, {"/usr/bin/dpkg-deb", "-x", deb, unpacked}).Exited(0));
    ToolRun version = Exec(out.Path, {unpacked + "/usr/bin/quirnet", "--version"});
    EXPECT_EQ(version.Out, "quirnet 1.51\n");
    ToolRun usage = Exec(out.Path, {unpacked + "/usr/bin/quirnet", "--help"});
    EXPECT_EQ(usage.Out, std::string(posix::UsageText));

    // The unpacked tree's installer links its own player into a drive, and songs play
    // from there (rendered, as no sound server is asked for).
    const std::string drive = out / "drive", render = out / "render";
    ASSERT_EQ(mkdir(render.c_str(), 0755), 0);
    ToolRun linked = Exec(out.Path, {unpacked + "/usr/bin/quirnet-install-players", drive});
    ASSERT_TRUE(linked.Exited(0)) << linked.Out << linked.Err;
    char real[PATH_MAX];
    ASSERT_NE(realpath((unpacked + "/usr/libexec/quirnet/quirnet-player").c_str(), real), nullptr);
    for (const char* link : {"adlib/playrol.exe", "adlib/play.exe", "trakblas/trak.exe"}) {
        char target[PATH_MAX];
        EXPECT_TRUE(realpath((drive + "/" + link).c_str(), target) && std::string(target) == real) << link;
    }
    struct Song {
        const char* Folder;
        const char* Player;
        std::vector<std::string> Files;  // made by quirnet-songgen: kind, then the file
    } songs[] = {{"trakblas", "trak.exe", {"mod", "tune.mod"}},
                 {"adlib", "playrol.exe", {"rol", "tune.rol", "bnk", "standard.bnk"}}};
    for (const Song& song : songs) {
        SCOPED_TRACE(song.Player);
        const std::string folder = drive + "/" + song.Folder;
        for (std::size_t i = 0; i + 1 < song.Files.size(); i += 2)
            ASSERT_TRUE(
                Exec(folder, {Tool("quirnet-songgen"), song.Files[i], folder + "/" + song.Files[i + 1]}).Exited(0));
        ToolRun played =
            Exec(folder, {folder + "/" + song.Player, song.Files[1]}, EnvWith({{"QUIRNET_RENDER_DIR", render}}));
        EXPECT_TRUE(played.Exited(0)) << played.Err;
        WavLoudness wav = MeasureWav(render + "/tune.wav");
        EXPECT_TRUE(wav.Valid);
        EXPECT_GT(wav.Seconds, 2.0);
        EXPECT_GT(wav.Rms, 0.01) << "silent";
        std::remove((render + "/tune.wav").c_str());
    }
}

// A user's drive with upper-case folders, songs and a bank of their own.
TEST(InstallPlayers, UsesTheUsersFoldersOfAnyCaseAndNeverWritesABank) {
    TempDir root;
    ASSERT_TRUE(Install(root / "usr"));
    const std::string tool = root / "usr/bin/quirnet-install-players";
    char real[PATH_MAX];
    ASSERT_NE(realpath((root / "usr/libexec/quirnet/quirnet-player").c_str(), real), nullptr);
    const std::string player = real;

    const std::string drive = root / "music";
    ASSERT_EQ(mkdir(drive.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((drive + "/ADLIB").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((drive + "/Trakblas").c_str(), 0755), 0);
    ToolRun bnk = Exec(root.Path, {Tool("quirnet-songgen"), "bnk", drive + "/ADLIB/STANDARD.BNK"});
    ASSERT_TRUE(bnk.Exited(0)) << bnk.Err;
    const std::string bank = ReadFile(drive + "/ADLIB/STANDARD.BNK");
    ASSERT_GT(bank.size(), 100u);
    WriteFile(drive + "/ADLIB/PLAY.EXE", "the user's own player", 0755);
    WriteFile(drive + "/ADLIB/SONG.ROL", "a song");
    ASSERT_EQ(symlink("/old/build/quirnet-player", (drive + "/Trakblas/TRAK.EXE").c_str()), 0);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        ToolRun r = Exec(root.Path, {tool, drive});
        ASSERT_TRUE(r.Exited(0)) << r.Out << r.Err;
        EXPECT_EQ(Listing(drive), (std::vector<std::string>{"ADLIB", "Trakblas"})) << "no twin folder";
        EXPECT_EQ(Listing(drive + "/ADLIB"),
                  (std::vector<std::string>{"PLAY.EXE", "SONG.ROL", "STANDARD.BNK", "playrol.exe"}));
        EXPECT_EQ(Listing(drive + "/Trakblas"), std::vector<std::string>{"TRAK.EXE"});
        EXPECT_EQ(LinkTarget(drive + "/ADLIB/playrol.exe"), player);
        EXPECT_EQ(LinkTarget(drive + "/Trakblas/TRAK.EXE"), player) << "our earlier link renewed";
        EXPECT_EQ(ReadFile(drive + "/ADLIB/PLAY.EXE"), "the user's own player");
        EXPECT_EQ(ReadFile(drive + "/ADLIB/STANDARD.BNK"), bank) << "the bank byte for byte";
        EXPECT_EQ(r.Out.find("STANDARD.BNK"), std::string::npos) << "a bank is there: no note";
    }

    // The default drive, made where it is missing: no bank, a note about it.
    std::vector<std::string> fresh = EnvWith({{"QUIRNET_DRIVE_C", ""}, {"XDG_DATA_HOME", root / "data"}});
    ToolRun made = Exec(root.Path, {tool}, fresh);
    ASSERT_TRUE(made.Exited(0)) << made.Err;
    EXPECT_EQ(Listing(root / "data/quirnet/c"), (std::vector<std::string>{"adlib", "trakblas"}));
    EXPECT_EQ(Listing(root / "data/quirnet/c/adlib"), (std::vector<std::string>{"play.exe", "playrol.exe"}));
    EXPECT_NE(made.Out.find("STANDARD.BNK"), std::string::npos) << made.Out;

    // Twin folders hide each other from the shell: nothing is done.
    const std::string twins = root / "twins";
    for (const char* d : {"", "/adlib", "/AdLib"}) ASSERT_EQ(mkdir((twins + d).c_str(), 0755), 0);
    ToolRun refused = Exec(root.Path, {tool, twins});
    EXPECT_TRUE(refused.Exited(1)) << refused.Out;
    EXPECT_NE(refused.Err.find("more than one folder"), std::string::npos) << refused.Err;
    EXPECT_EQ(Listing(twins), (std::vector<std::string>{"AdLib", "adlib"}));
    EXPECT_TRUE(Listing(twins + "/adlib").empty() && Listing(twins + "/AdLib").empty());
}

// Options are options and never reach find; a folder named like one comes after "--".
TEST(InstallPlayers, TakesOptionsAsOptionsAndFoldersAfterTheirEnd) {
    TempDir root;
    ASSERT_TRUE(Install(root / "usr"));
    const std::string tool = root / "usr/bin/quirnet-install-players";
    struct Row {
        std::vector<std::string> Args;
        int Status;
        const char* Out;                // found in standard output
        const char* Err;                // found in standard error
        std::vector<std::string> Made;  // what the working folder holds afterwards
    };
    const Row rows[] = {
        {{"--help"}, 0, "usage: quirnet-install-players [--help] [--version] [--] [DRIVE_C_FOLDER]\n", "", {}},
        {{"-h"}, 0, "usage: ", "", {}},
        {{"--version"}, 0, "quirnet-install-players 1.51\n", "", {}},
        {{"--bogus"}, 2, "", "unknown option --bogus", {}},
        {{"-x", "drive"}, 2, "", "unknown option -x", {}},
        {{"one", "two"}, 2, "", "one folder at most", {}},
        {{"--", "--version"}, 0, "linked ./--version/adlib/playrol.exe", "", {"--version"}},
        {{"--", "-"}, 0, "linked ./-/trakblas/trak.exe", "", {"-"}},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Args[0] + (row.Args.size() > 1 ? " " + row.Args[1] : std::string()));
        const std::string cwd = root / ("run" + std::to_string(n++));
        ASSERT_EQ(mkdir(cwd.c_str(), 0755), 0);
        std::vector<std::string> argv{tool};
        argv.insert(argv.end(), row.Args.begin(), row.Args.end());
        ToolRun r = Exec(cwd, argv, EnvWith({{"QUIRNET_DRIVE_C", cwd + "/default"}}));
        EXPECT_TRUE(r.Exited(row.Status)) << r.Out << r.Err;
        EXPECT_NE(r.Out.find(row.Out), std::string::npos) << r.Out;
        EXPECT_NE(r.Err.find(row.Err), std::string::npos) << r.Err;
        if (row.Status == 0 && !row.Made.empty()) {
            EXPECT_EQ(r.Err, "") << "no twin folders";
        }
        EXPECT_EQ(Listing(cwd), row.Made);
        for (const std::string& made : row.Made)
            EXPECT_EQ(Listing(cwd + "/" + made), (std::vector<std::string>{"adlib", "trakblas"}));
    }
}

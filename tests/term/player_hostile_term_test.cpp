// The player against what a careless user or an attacker hands it, on a real terminal: a
// folder of a hundred thousand names, names with control bytes, signals from outside.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "pty_harness.h"
#include "pulse_server.h"
#include "shell_checks.h"
#include "shell_session.h"
#include "song_drive.h"
#include "songs.h"

namespace term {
namespace {

namespace fs = std::filesystem;

std::string PlayerProgram() { return std::string(QUIRNET_BUILD_DIR) + "/quirnet-player"; }

bool WriteSong(const std::string& path, const songgen::Bytes& b) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    return std::fclose(f) == 0 && ok;
}

// A long module: sixty orders of its one pattern.
songgen::Bytes LongMod() {
    songgen::Bytes mod = songgen::MakeMod(songgen::MakeTune(3), "Big Folder");
    mod[950] = 60;
    for (int i = 0; i < 60; ++i) mod[952 + static_cast<std::size_t>(i)] = 0;
    return mod;
}

bool RunsThePlayer(pid_t pid) {
    const std::string exe = "/proc/" + std::to_string(pid) + "/exe";
    const fs::path player = fs::canonical(PlayerProgram());
    for (int i = 0; i < 5000; ++i) {
        std::error_code e;
        if (fs::read_symlink(exe, e) == player) return true;
        usleep(200);
    }
    return false;
}

StartOptions PlayerOptions(const std::string& folder, std::vector<std::string> argv) {
    StartOptions o(std::move(argv));
    o.cwd = folder;
    if (testpulse::SharedServer()) o.env = testpulse::SharedServer()->ClientEnv();
    o.unsetEnv.emplace_back("QUIRNET_RENDER_DIR");
    return o;
}

// 100 000 names beside the song that share stems and extensions, the shape whose aliases
// once took the player minutes before it opened the terminal. Esc and Ctrl-C typed at its
// first instant end it at once (the bound only tells "at once" from a hang).
TEST(PlayerHostileFolder, EscAndCtrlCAtTheFirstInstantEndAPlayerInAHugeFolder) {
    TempDir dir;
    for (int i = 0; i < 100000; ++i) {
        const std::string name = dir.Path + "/file " + std::to_string(i) +
                                 (i % 3 == 0   ? ".mod"
                                  : i % 3 == 1 ? ".txt"
                                               : ".mus");
        int fd = open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << name;
        close(fd);
    }
    ASSERT_TRUE(WriteSong(dir.Path + "/file 99999.mod", LongMod()));
    fs::create_symlink(PlayerProgram(), dir.Path + "/trak.exe");
    struct Case {
        const char* key;
        bool byBreak;
    };
    for (const Case& c : {Case{"\x1b", false}, Case{"\x03", true}}) {
        SCOPED_TRACE(c.byBreak ? "Ctrl-C" : "Esc");
        PtyTerminal t(PlayerOptions(dir.Path, {dir.Path + "/trak.exe", "file 99999.mod"}));
        // The key at once after exec: before it, the terminal is not yet the child's own.
        ASSERT_TRUE(RunsThePlayer(t.Pid()));
        t.Send(c.key);
        std::optional<ExitStatus> end = t.WaitExit(Millis{10000});
        ASSERT_TRUE(end) << "still running 10 s after the key\n" << t.Dump();
        if (c.byBreak)
            EXPECT_TRUE(end->IsSignal(SIGINT) || end->IsExit(128 + SIGINT)) << end->Describe();
        else
            EXPECT_TRUE(end->IsExit(0)) << end->Describe();
        EXPECT_FALSE(t.AltScreen()) << t.Dump();
    }
}

// A name with escape sequences in it is shown in the box escaped, and nothing of it reaches
// the terminal as a sequence (no window title set, no screen cleared).
TEST(PlayerHostileNames, ABoxShowsControlBytesEscaped) {
    TempDir dir;
    fs::create_symlink(PlayerProgram(), dir.Path + "/trak.exe");
    PtyTerminal t(PlayerOptions(dir.Path, {dir.Path + "/trak.exe", "\x1b]0;owned\x07\x1b[2J.mod"}));
    ASSERT_TRUE(t.WaitForScreenText("The song cannot be found.", Millis{5000})) << t.Dump();
    EXPECT_NE(t.ScreenText().find("\\x1b]0;OWNED\\x07\\x1b[2J.MOD"), std::string::npos) << t.Dump();
    EXPECT_EQ(t.Transcript().find("\x1b]0;"), std::string::npos);
    t.Send(" ");
    std::optional<ExitStatus> end = t.WaitExit(Millis{5000});
    ASSERT_TRUE(end) << t.Dump();
    EXPECT_TRUE(end->IsExit(1)) << end->Describe();
    EXPECT_EQ(t.Transcript().find("\x1b]0;"), std::string::npos) << "standard error shows it raw";
    EXPECT_NE(t.Transcript().find("trak.exe: \\x1b]0;OWNED"), std::string::npos);
}

// While an ADLIB player runs the cursor stands at column 8 of row 6, where the shell put
// it: what the interpreter or the player writes appears there, not past row 5's end.
TEST(PlayerHostileCursor, AnAdlibRunWritesAtColumn8OfRow6) {
    for (bool real : {false, true}) {
        SCOPED_TRACE(real ? "our player, its render note up" : "a player that writes a message");
        ShellSandbox box;
        const std::string adlib = box.DriveC() + "/adlib";
        ASSERT_TRUE(fs::create_directory(adlib));
        ASSERT_TRUE(MakeSong("rol", adlib + "/song.rol"));
        ASSERT_TRUE(RunTool({std::string(QUIRNET_BUILD_DIR) + "/quirnet-songgen", "bnk", adlib + "/standard.bnk"}));
        for (const char* name : {"/playrol.exe", "/play.exe"}) {
            if (real)
                ASSERT_TRUE(LinkPlayer(adlib + name));
            else
                ASSERT_TRUE(WriteScript(adlib + name, "printf 'Bad command or file name' >&2\nsleep 2\n"));
        }
        StartOptions options = box.Options();
        options.env.emplace_back("QUIRNET_RENDER_DIR", box.Work());
        Session s(options);
        PtyTerminal& t = s.T();
        ASSERT_TRUE(WaitForStatusHeadings(t)) << t.Dump();
        t.Send("\r");
        if (real) {
            ASSERT_TRUE(t.WaitForScreenText("The song was written to", Millis{5000})) << t.Dump();
        } else {
            ASSERT_TRUE(t.WaitForScreenText("Bad command", Millis{5000})) << t.Dump();
            EXPECT_EQ(t.Text(5, 7, 24), "Bad command or file name") << t.Dump();
        }
        EXPECT_EQ(t.Cursor(), (Position{5, 7 + (real ? 0 : 24)})) << t.Dump();
        ASSERT_TRUE(t.WaitUntil(
            [&] {
                return t.ScreenText().find("INSTRUCTIONS") != std::string::npos &&
                       t.ScreenText().find("Now Playing") == std::string::npos;
            },
            Millis{6000}))
            << t.Dump();
        s.EndWithEsc();
    }
}

// A resize while an AdLib player's box is up over the shell's screen (a terminal that lost
// what it showed): the whole screen comes back, not only the box.
TEST(PlayerHostileResize, DuringABoxTheWholeScreenIsDrawnAgain) {
    ShellSandbox box;
    const std::string adlib = box.DriveC() + "/adlib";
    ASSERT_TRUE(fs::create_directory(adlib));
    ASSERT_TRUE(MakeSong("rol", adlib + "/song.rol"));  // no STANDARD.BNK: a box that waits
    ASSERT_TRUE(LinkPlayer(adlib + "/playrol.exe"));
    ASSERT_TRUE(LinkPlayer(adlib + "/play.exe"));
    Session s(box.Options());
    PtyTerminal& t = s.T();
    ASSERT_TRUE(WaitForStatusHeadings(t)) << t.Dump();
    t.Send("\r");
    ASSERT_TRUE(t.WaitForScreenText("Press a key", Millis{5000})) << t.Dump();
    t.Scribble("\x1b[H\x1b[2J");
    t.Resize(26, 81);
    EXPECT_TRUE(t.WaitUntil(
        [&] {
            return t.RowText(1).find("QUIRNET 1.51") != std::string::npos &&
                   t.RowText(21).find("RETURN/ENTER") != std::string::npos && t.Text(24, 79, 1) == "┘" &&
                   t.ScreenText().find("Press a key") != std::string::npos;
        },
        Millis{4000}))
        << t.Dump();
    t.Send(" ");
    ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(4).find("INSTRUCTIONS") != std::string::npos; }, Millis{5000}))
        << t.Dump();
    t.Resize(25, 80);  // as the user had it, for the stty compared at the end
    s.EndWithEsc();
}

// TERM=dumb is refused with a message that names it; an unset TERM is a terminal window's
// (an alternate screen that keeps the user's).
TEST(ShellTermTypes, DumbIsRefusedAndUnsetKeepsTheScreen) {
    ShellSandbox box;
    StartOptions dumb = box.Options();
    dumb.term = "dumb";
    PtyTerminal t(dumb);
    std::optional<ExitStatus> end = t.WaitExit(Millis{5000});
    ASSERT_TRUE(end) << t.Dump();
    EXPECT_TRUE(end->IsExit(1)) << end->Describe();
    EXPECT_NE(t.ScreenText().find("quirnet: the terminal type \"dumb\" cannot show a full screen"), std::string::npos)
        << t.Dump();
    EXPECT_FALSE(t.EverAltScreen());

    StartOptions unset = box.Options();
    unset.argv.insert(unset.argv.begin(), {"/usr/bin/env", "-u", "TERM"});
    PtyTerminal u(unset);
    ASSERT_TRUE(WaitForStatusHeadings(u)) << u.Dump();
    EXPECT_TRUE(u.AltScreen()) << u.Dump();
    u.Send("\x1b");
    end = u.WaitExit(Millis{5000});
    ASSERT_TRUE(end) << u.Dump();
    EXPECT_TRUE(end->IsExit(0)) << end->Describe();
    EXPECT_FALSE(u.AltScreen());
}

// Enter and Ctrl-C typed together: the Ctrl-C goes to the player the Enter starts, as the
// other keys do, and ends the song; the shell goes on (its own break would end it with 255).
TEST(PlayerHostileKeys, CtrlCTypedWithEnterEndsTheSongNotTheShell) {
    ShellSandbox box;
    const std::string trak = box.DriveC() + "/trakblas";
    ASSERT_TRUE(fs::create_directory(trak));
    ASSERT_TRUE(WriteSong(trak + "/long.mod", LongMod()));
    ASSERT_TRUE(LinkPlayer(trak + "/trak.exe"));
    StartOptions options = box.Options();
    if (testpulse::SharedServer())
        for (const auto& e : testpulse::SharedServer()->ClientEnv()) options.env.push_back(e);
    Session s(options);
    PtyTerminal& t = s.T();
    ASSERT_TRUE(WaitForStatusHeadings(t)) << t.Dump();
    ASSERT_TRUE(WaitForSelected(t, 1)) << t.Dump();
    const std::size_t before = t.Transcript().size();
    t.Send("\r\x03");
    // The shell paints its screen whole once the player has gone; a lost Ctrl-C would leave
    // the song playing for minutes.
    EXPECT_TRUE(t.WaitUntil([&] { return t.Transcript().find("\x1b[2J", before) != std::string::npos; }, Millis{5000}))
        << t.Dump();
    ASSERT_TRUE(WaitNoChildren(s.Shell(), Millis{3000})) << t.Dump();
    EXPECT_FALSE(t.Exit()) << "the shell ended\n" << t.Dump();
    ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(4).find("INSTRUCTIONS") != std::string::npos; })) << t.Dump();
    s.EndWithEsc();
}

}  // namespace
}  // namespace term

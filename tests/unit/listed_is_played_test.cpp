// What is listed is what is played: the shell's scan and launch over real folders, the
// posix file service, the bundled interpreter and a stand-in player that writes down the
// folder it ran in and the host files it was given.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

#include "catalogue/catalogue.h"
#include "catalogue/scan.h"
#include "catalogue/start_state.h"
#include "launch/play_selection.h"
#include "platform/fake/fake_platform.h"
#include "platform/posix/posix_env.h"
#include "platform/posix/posix_files.h"
#include "platform/posix/posix_programs.h"
#include "posix_fixture.h"
#include "screen/text_screen.h"
#include "shell_fixture.h"
#include "tool_run.h"

namespace {

// The terminal is the fake page's; a run leaves it alone.
class QuietTerminal : public posix::ChildTerminal {
public:
    void SuspendForChild() override {}
    void ResumeAfterChild() override {}
    int ForegroundTerminal() override { return -1; }
    void ChildStarted(pid_t, bool) override {}
    void ChildEnded() override {}
    void ChildStopped() override {}
    bool InAlternateScreen() override { return false; }
};

struct Case {
    const char* Name;
    std::vector<std::string> Adlib, Trakblas, Start;  // song files of each folder
    std::function<void(const std::string& c)> AfterListing;
    std::vector<std::string> Listed;
    // Per listed entry, in that order: what the player got, "program|folder|arg|arg"
    // with the folder as "adlib", "trakblas" or "start".
    std::vector<std::string> Played;
};

class ListedIsPlayed : public posixtest::PosixTest {
protected:
    void SetUp() override {
        PosixTest::SetUp();
        Env.Set("COMSPEC", std::nullopt);
        Env.Set("PATH", "/usr/bin:/bin");
    }
    // Each case on a drive of its own: c/ with its players, the log, the stand-in player.
    std::string NewRoot() {
        std::string root = T.Dir("case" + std::to_string(++Cases));
        Log = root + "/players.log";
        T.File(Rel(root) + "/player.sh",
               "#!/bin/sh\n{ printf '%s' \"${0##*/}|$(pwd)\"; for a in \"$@\"; do printf '|%s' \"$a\"; done; "
               "printf '\\n'; } >> \"$QUIRNET_TEST_LOG\"\n",
               0755);
        Env.Set("QUIRNET_TEST_LOG", Log);
        Env.Set("QUIRNET_DRIVE_C", T.Dir(Rel(root) + "/c"));
        return root;
    }
    std::string Rel(const std::string& path) const { return path.substr(T.Path.size() + 1); }
    void Players(const std::string& root, const std::string& folder, std::initializer_list<const char*> names) {
        for (const char* n : names)
            ASSERT_EQ(symlink((root + "/player.sh").c_str(), (folder + "/" + n).c_str()), 0) << folder << "/" << n;
    }
    // A start folder of nested long names whose DOS form is longer than a path text.
    std::string LongStartFolder(const std::string& root) {
        std::string folder = T.Dir(Rel(root) + "/Start Here");
        for (int i = 1; i <= 12; ++i) folder = T.Dir(Rel(folder) + "/Long Folder Name " + std::to_string(i));
        return folder;
    }

    // Lists with the shell's scan in the start folder, then plays every entry in turn.
    void Run(const Case& c, const std::string& root, const std::string& start) {
        SCOPED_TRACE(c.Name);
        const std::string adlib = root + "/c/adlib", trakblas = root + "/c/trakblas";
        auto place = [&](const std::string& folder, const std::vector<std::string>& songs) {
            for (const std::string& s : songs) T.File(Rel(folder) + "/" + s, "song " + s);
        };
        if (!c.Adlib.empty()) {
            T.Dir(Rel(adlib));
            place(adlib, c.Adlib);
            Players(root, adlib, {"playrol.exe", "play.exe"});
        }
        if (!c.Trakblas.empty()) {
            T.Dir(Rel(trakblas));
            place(trakblas, c.Trakblas);
            Players(root, trakblas, {"trak.exe"});
        }
        if (!c.Start.empty()) {
            place(start, c.Start);
            if (c.Adlib.empty()) Players(root, start, {"playrol.exe", "play.exe"});
            if (c.Trakblas.empty()) Players(root, start, {"trak.exe"});
        }
        Enter(start);

        fake::FakePlatform p;
        p.Install();
        posix::PosixFiles files;
        posix::PosixEnvironment env(files);
        QuietTerminal terminal;
        posix::PosixPrograms programs(files, terminal, env);
        platform::Services s = platform::Sys();
        s.Files = &files;
        s.Env = &env;
        s.Run = &programs;
        platform::UseServices(s);
        ResetShellState();

        SampleEntry* head = nullptr;
        BuildCatalogue(head);
        std::vector<std::string> listed;
        for (SampleEntry* e = head; e; e = e->Next) listed.push_back(e->Name.Str());
        EXPECT_EQ(listed, c.Listed);
        EXPECT_EQ(posixtest::Cwd(), start) << "the scan ends in the start folder";
        if (c.AfterListing) c.AfterListing(root + "/c");

        std::vector<std::string> played;
        for (SampleEntry* e = head; e; e = e->Next) {
            unlink(Log.c_str());
            PlaySelection(e);
            std::string got = toolrun::ReadFile(Log);
            if (!got.empty() && got.back() == '\n') got.pop_back();
            std::size_t bar = got.find('|'), next = got.find('|', bar + 1);
            if (bar != std::string::npos) {
                std::string folder =
                    got.substr(bar + 1, next == std::string::npos ? std::string::npos : next - bar - 1);
                std::string named = folder == adlib      ? "adlib"
                                    : folder == trakblas ? "trakblas"
                                    : folder == start    ? "start"
                                                         : folder;
                got.replace(bar + 1, folder.size(), named);
            }
            played.push_back(got);
            EXPECT_EQ(posixtest::Cwd(), start) << "back in the start folder after " << e->Name.Str();
            EXPECT_EQ(files.CurrentDir().Str(), StartDir.Str());
        }
        EXPECT_EQ(played, c.Played);
        ReleaseCatalogue(head);
    }

    testutil::TempFolder T;
    std::string Log;
    int Cases = 0;
};

TEST_F(ListedIsPlayed, EveryEntryPlaysTheFileItWasListedFor) {
    const std::vector<Case> cases = {
        {"MUS companions pair by host base",
         {"Rain Song 1.mus", "Rain Song 2.mus", "Rain Song 2.snd"},
         {},
         {},
         nullptr,
         {"RAINSO~2.MUS"},
         {"play.exe|adlib|Rain Song 2.mus|Rain Song 2.snd"}},
        {"a MUS with a case twin keeps its SND",
         {"Y.MUS", "y.mus", "Y.SND"},
         {},
         {},
         nullptr,
         {"Y~1.MUS"},
         {"play.exe|adlib|Y.MUS|Y.SND"}},
        {"an SND with a case twin keeps its MUS",
         {"X.MUS", "X.SND", "x.snd"},
         {},
         {},
         nullptr,
         {"X~1.MUS"},
         {"play.exe|adlib|X.MUS|X.SND"}},
        {"case twins and a host name that looks like an alias",
         {"A.ROL", "a.rol", "A~1.rol"},
         {},
         {},
         nullptr,
         {"A~1.ROL", "A~2.ROL", "A~3.ROL"},
         {"playrol.exe|adlib|A~1.rol", "playrol.exe|adlib|A.ROL", "playrol.exe|adlib|a.rol"}},
        {"a file created after the listing takes nobody's alias",
         {},
         {"Night Drive Beta.mod"},
         {},
         [](const std::string& c) { toolrun::WriteFile(c + "/trakblas/Night Drive Alpha.mod", "x"); },
         {"NIGHTD~1.MOD"},
         {"trak.exe|trakblas|Night Drive Beta.mod"}},
        {"a file removed after the listing is not found, never another file",
         {},
         {"Night Drive Beta.mod", "Night Drive Gamma.mod"},
         {},
         [](const std::string& c) { unlink((c + "/trakblas/Night Drive Beta.mod").c_str()); },
         {"NIGHTD~1.MOD", "NIGHTD~2.MOD"},
         {"trak.exe|trakblas|Night Drive Beta.mod", "trak.exe|trakblas|Night Drive Gamma.mod"}},
    };
    for (const Case& c : cases) {
        std::string root = NewRoot();
        Run(c, root, T.Dir(Rel(root) + "/home"));
    }
}

// A start folder whose DOS form does not fit in a path text: the shell keeps the cut text,
// the platform the whole folder, so the scan and every run come back to it.
TEST_F(ListedIsPlayed, LongStartFolderIsReturnedTo) {
    std::string root = NewRoot();
    std::string start = LongStartFolder(root);
    {
        posix::PosixFiles files;
        ASSERT_GT(files.DosPathOf(start).Length(), 120u) << files.DosPathOf(start).Str();
    }
    Run({"120-character start folder with C:\\TRAKBLAS missing",
         {"SONG.ROL"},
         {},
         {"Tune.mod"},
         nullptr,
         {"SONG.ROL", "TUNE.MOD"},
         {"playrol.exe|adlib|SONG.ROL", "trak.exe|start|Tune.mod"}},
        root, start);
    EXPECT_EQ(StartDir.Length(), 79u);
}

}  // namespace

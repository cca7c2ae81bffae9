// Signals and job control in a real terminal, as one table: each signal, and each keyboard
// signal key, at the menu and while a song's program runs. The shell runs as a job of a
// job-control shell of the tests' own (as under the user's shell), so that Ctrl-Z and fg
// work as they do for a user. In every cell the shell ends as it should or goes on at its
// menu, its program is gone with it, and the terminal is as it was before the start:
// `stty -a`, the normal screen with the user's text, the cursor where it stood and visible.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "pty_harness.h"
#include "pulse_server.h"
#include "shell_session.h"
#include "song_drive.h"

namespace term {
namespace {

namespace fs = std::filesystem;

const std::string Marker = "quirnet-signals: the user's screen";
constexpr Millis LongWait{8000};

std::string JobShell() { return std::string(QUIRNET_BUILD_DIR) + "/quirnet_test_jobshell"; }

struct ProcState {
    bool alive = false;  // there and not a zombie
    char state = '?';
    pid_t group = -1;
    pid_t foreground = -1;  // the foreground group of its terminal
};

ProcState StateOf(pid_t pid) {
    ProcState out;
    std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return out;
    std::istringstream fields(stat.substr(close + 1));
    long ppid = 0, session = 0, tty = 0;
    fields >> out.state >> ppid >> out.group >> session >> tty >> out.foreground;
    out.alive = out.state != 'Z' && out.state != 'X';
    return out;
}

// Some process of the group is still alive.
bool GroupAlive(pid_t group) {
    std::error_code error;
    for (auto it = fs::directory_iterator("/proc", error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        const std::string name = it->path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        ProcState s = StateOf(std::atoi(name.c_str()));
        if (s.alive && s.group == group) return true;
    }
    return false;
}

std::vector<std::string> CoreFiles(const std::string& root) {
    std::vector<std::string> found;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        if (it->path().filename().string().starts_with("core")) found.push_back(it->path());
    }
    return found;
}

// Player: trak.exe, on a screen of its own; AdlibPlayer: playrol.exe, which keeps the
// shell's screen, so that the shell's hand-back after it is another path.
enum class Where { Menu, StandIn, Player, AdlibPlayer, Stubborn };

const char* WhereName(Where w) {
    switch (w) {
    case Where::Menu: return "AtTheMenu";
    case Where::StandIn: return "WhileAProgramRuns";
    case Where::Player: return "WhileThePlayerRuns";
    case Where::AdlibPlayer: return "WhileTheAdlibPlayerRuns";
    case Where::Stubborn: return "WhileAProgramThatIgnoresThemRuns";
    }
    return "";
}

// A stand-in for the module player: the key mode of a player, a screen of its own with the
// cursor hidden, its pid noted, then it waits for one key. Once the pid is noted it starts
// no more processes: dash starts a command with vfork, and a key's signal between that vfork
// and the exec is lost (the child, not yet `head`, takes SIGINT in dash's handler; a stopped
// child leaves dash waiting in vfork, never stopped itself).
const char* const StandInBody =
    "stty -echo -icanon min 1 time 0\n"
    "printf '\\033[2J\\033[H%s\\033[?25l' 'stand-in player'\n"
    "echo $$ >\"$SIGNALS_CHILD.new\" && mv \"$SIGNALS_CHILD.new\" \"$SIGNALS_CHILD\"\n"
    "exec head -c 1 >/dev/null\n";

class SignalRun {
public:
    explicit SignalRun(Where where, bool pipeWire = false) : where_(where), pipeWire_(pipeWire) {}

    void Start() {
        ASSERT_TRUE(fs::exists(ShellPath())) << ShellPath();
        ASSERT_TRUE(fs::exists(JobShell())) << JobShell();
        const std::string trakblas = box_.DriveC() + "/trakblas", adlib = box_.DriveC() + "/adlib";
        if (where_ == Where::AdlibPlayer) {
            fs::create_directories(adlib);
            ASSERT_TRUE(MakeSong("rol", adlib + "/tune.rol", 1));
            ASSERT_TRUE(MakeSong("rol", adlib + "/tune2.rol", 2));
            ASSERT_TRUE(RunTool({QUIRNET_BUILD_DIR "/quirnet-songgen", "bnk", adlib + "/standard.bnk"}));
            // The shell plays an ADLIB song only with both of its players there.
            ASSERT_TRUE(LinkPlayer(adlib + "/playrol.exe") && LinkPlayer(adlib + "/play.exe"));
        } else {
            fs::create_directories(trakblas);
            ASSERT_TRUE(MakeSong("mod", trakblas + "/tune.mod", 1));
            ASSERT_TRUE(MakeSong("mod", trakblas + "/tune2.mod", 2));
        }
        if (where_ == Where::Player) {
            ASSERT_TRUE(LinkPlayer(trakblas + "/trak.exe"));
        } else if (where_ == Where::AdlibPlayer) {
        } else {
            ASSERT_TRUE(WriteScript(trakblas + "/trak.exe",
                                    std::string(where_ == Where::Stubborn ? "trap '' TERM HUP\n" : "") + StandInBody));
        }
        StartOptions options = box_.Options();
        options.argv.insert(options.argv.begin(), {JobShell(), job_.Path, Marker});
        const char* path = std::getenv("PATH");
        options.env.emplace_back("PATH", bin_ + ":" + (path != nullptr ? path : "/usr/bin:/bin"));
        options.env.emplace_back("SIGNALS_CHILD", childFile_);
        if (Live()) {
            sound_ = std::make_unique<testpulse::PulseServer>(pipeWire_ ? testpulse::ServerKind::PipeWire
                                                                        : testpulse::ServerKind::PulseAudio);
            ASSERT_TRUE(sound_->Start()) << "the private " << testpulse::ServerName(sound_->Kind) << " did not start";
            for (const auto& e : sound_->ClientEnv()) options.env.push_back(e);
        }
        t_ = std::make_unique<PtyTerminal>(options);
        ASSERT_TRUE(t_->Started());
        ASSERT_TRUE(WaitForStatusHeadings(*t_, LongWait) && WaitForSelection(*t_, 1)) << t_->Dump();
        shell_ = FindChildProcess(t_->Pid(), ShellPath());
        ASSERT_GT(shell_, 0);
        menu_ = StillRows(*t_);
        if (where_ != Where::Menu) StartChild();
    }

    // Enter plays the first song; its program runs in a group of its own that has the terminal.
    void StartChild() {
        t_->Send("\r");
        if (!Live()) {
            ASSERT_TRUE(t_->WaitUntil([&] { return fs::exists(childFile_); }, LongWait)) << t_->Dump();
            child_ = std::atoi(ReadFile(childFile_).c_str());
        } else if (where_ == Where::Player) {
            child_ = FindChildProcess(shell_, QUIRNET_BUILD_DIR "/quirnet-player", LongWait);
            // Playing: its now-playing screen is up and it has its own key mode.
            ASSERT_TRUE(t_->WaitUntil(
                [&] { return t_->ScreenText().find("Pattern") != std::string::npos && !t_->Cooked(); }, LongWait))
                << t_->Dump();
        } else {
            // Found once it runs as the player; the shell handed the terminal over cooked, so
            // its own key mode says it has taken the terminal. Then it plays a little.
            child_ = FindChildProcess(shell_, QUIRNET_BUILD_DIR "/quirnet-player", LongWait);
            ASSERT_GT(child_, 0) << t_->Dump();
            ASSERT_TRUE(t_->WaitUntil([&] { return !t_->Cooked(); }, LongWait)) << t_->Dump();
            t_->BytesDuring(Millis{300});
        }
        ASSERT_GT(child_, 0);
        ProcState s = StateOf(child_);
        EXPECT_EQ(s.group, child_) << "the program is not in a process group of its own";
        EXPECT_EQ(s.foreground, child_) << "the program's group is not the terminal's foreground";
    }

    PtyTerminal& T() { return *t_; }
    pid_t Shell() const { return shell_; }
    pid_t Child() const { return child_; }
    pid_t JobShellPid() const { return t_->Pid(); }
    std::string Root() const { return fs::path(box_.DriveC()).parent_path(); }
    std::string Job(const std::string& name) const { return ReadFile(job_.Path + "/" + name); }
    bool Stopped() const { return fs::exists(job_.Path + "/stops"); }
    // The key that ends the program in the normal way.
    std::string EndKey() const { return Live() ? "\x1b" : "\n"; }
    bool Live() const { return where_ == Where::Player || where_ == Where::AdlibPlayer; }

    void ExpectChildGone() {
        if (child_ <= 0) return;
        EXPECT_TRUE(t_->WaitUntil([&] { return !GroupAlive(child_); }, Millis{3000}))
            << "the program's group outlived it";
        EXPECT_FALSE(StateOf(child_).alive);
    }

    // The shell is back at its menu, drawn in full, and reads keys.
    void ExpectAtMenu() {
        ASSERT_TRUE(t_->WaitUntil([&] { return ShowsSelection(*t_, 1) && StillRows(*t_) == menu_; }, LongWait))
            << t_->Dump();
        t_->Send("\x1b[B");
        EXPECT_TRUE(WaitForSelection(*t_, 2)) << t_->Dump();
    }

    // The shell and the job shell have ended; the shell with `status`, as the job shell saw it.
    void ExpectEnded(const std::string& status, const std::string& lineAfterMarker = "") {
        auto end = t_->WaitExit(LongWait);
        ASSERT_TRUE(end && end->IsExit(0)) << t_->Dump();
        EXPECT_EQ(Job("status"), status);
        ExpectChildGone();
        EXPECT_FALSE(t_->AltScreen()) << t_->Dump();
        EXPECT_TRUE(t_->CursorVisible());
        EXPECT_EQ(t_->TrimmedRow(0), Marker) << t_->Dump();
        EXPECT_EQ(t_->TrimmedRow(1), lineAfterMarker) << t_->Dump();
        for (int row = 2; row < t_->Rows(); ++row) EXPECT_EQ(t_->TrimmedRow(row), "") << t_->Dump();
        EXPECT_EQ(t_->Cursor(), (Position{lineAfterMarker.empty() ? 1 : 2, 0}));
        EXPECT_NE(Job("stty-before"), "");
        EXPECT_EQ(Job("stty-after"), Job("stty-before"));
    }

    // Core files are allowed (the job shell raises the limit): none from a key.
    void ExpectNoCoreFiles() { EXPECT_EQ(CoreFiles(Root()), std::vector<std::string>{}); }

private:
    Where where_;
    bool pipeWire_;  // the player's sound server: PipeWire, else PulseAudio
    ShellSandbox box_;
    TempDir job_, files_;
    std::string bin_ = files_.Dir("bin");
    std::string childFile_ = files_.Path + "/child";
    std::unique_ptr<testpulse::PulseServer> sound_;
    std::unique_ptr<PtyTerminal> t_;
    pid_t shell_ = -1, child_ = -1;
    std::vector<std::string> menu_;
};

enum class Outcome { Ends, GoesOn, StopsAndGoesOn };

struct SignalCase {
    const char* name;
    int signal;        // sent to the shell, or 0
    const char* keys;  // typed instead, or null
    Where where;
    Outcome outcome;
    std::string status;     // for Ends: as the job shell records it
    std::string line = "";  // what the end leaves below the marker
    bool pipeWire = false;  // the player plays to PipeWire, not PulseAudio
};

const SignalCase Cases[] = {
    {"Term", SIGTERM, nullptr, Where::Menu, Outcome::Ends, "exit 143"},
    {"Hup", SIGHUP, nullptr, Where::Menu, Outcome::Ends, "exit 129"},
    {"Quit", SIGQUIT, nullptr, Where::Menu, Outcome::Ends, "signal 3"},
    {"Usr1", SIGUSR1, nullptr, Where::Menu, Outcome::Ends, "signal 10"},
    {"Alrm", SIGALRM, nullptr, Where::Menu, Outcome::Ends, "signal 14"},
    {"Pipe", SIGPIPE, nullptr, Where::Menu, Outcome::Ends, "signal 13"},
    {"CtrlC", 0, "\x03", Where::Menu, Outcome::Ends, "exit 255", "^C"},
    {"CtrlBackslash", 0, "\x1c", Where::Menu, Outcome::GoesOn, ""},
    {"CtrlZ", 0, "\x1a", Where::Menu, Outcome::GoesOn, ""},
    {"Segv", SIGSEGV, nullptr, Where::Menu, Outcome::Ends, "signal 11"},
    {"Tstp", SIGTSTP, nullptr, Where::Menu, Outcome::StopsAndGoesOn, ""},

    {"Term", SIGTERM, nullptr, Where::StandIn, Outcome::Ends, "exit 143"},
    {"Hup", SIGHUP, nullptr, Where::StandIn, Outcome::Ends, "exit 129"},
    {"Quit", SIGQUIT, nullptr, Where::StandIn, Outcome::Ends, "signal 3"},
    {"Usr1", SIGUSR1, nullptr, Where::StandIn, Outcome::Ends, "signal 10"},
    {"Alrm", SIGALRM, nullptr, Where::StandIn, Outcome::Ends, "signal 14"},
    {"Pipe", SIGPIPE, nullptr, Where::StandIn, Outcome::Ends, "signal 13"},
    {"CtrlC", 0, "\x03", Where::StandIn, Outcome::GoesOn, ""},
    {"CtrlBackslash", 0, "\x1c", Where::StandIn, Outcome::GoesOn, ""},
    {"CtrlZ", 0, "\x1a", Where::StandIn, Outcome::StopsAndGoesOn, ""},
    {"Segv", SIGSEGV, nullptr, Where::StandIn, Outcome::Ends, "signal 11"},
    {"Tstp", SIGTSTP, nullptr, Where::StandIn, Outcome::StopsAndGoesOn, ""},

    {"Term", SIGTERM, nullptr, Where::Player, Outcome::Ends, "exit 143"},
    {"Hup", SIGHUP, nullptr, Where::Player, Outcome::Ends, "exit 129"},
    {"Quit", SIGQUIT, nullptr, Where::Player, Outcome::Ends, "signal 3"},
    {"Usr1", SIGUSR1, nullptr, Where::Player, Outcome::Ends, "signal 10"},
    {"Alrm", SIGALRM, nullptr, Where::Player, Outcome::Ends, "signal 14"},
    {"Pipe", SIGPIPE, nullptr, Where::Player, Outcome::Ends, "signal 13"},
    {"CtrlC", 0, "\x03", Where::Player, Outcome::GoesOn, ""},
    {"CtrlBackslash", 0, "\x1c", Where::Player, Outcome::GoesOn, ""},
    {"CtrlZ", 0, "\x1a", Where::Player, Outcome::StopsAndGoesOn, ""},

    {"Term", SIGTERM, nullptr, Where::AdlibPlayer, Outcome::Ends, "exit 143"},
    {"Hup", SIGHUP, nullptr, Where::AdlibPlayer, Outcome::Ends, "exit 129"},
    {"Quit", SIGQUIT, nullptr, Where::AdlibPlayer, Outcome::Ends, "signal 3"},
    {"Usr1", SIGUSR1, nullptr, Where::AdlibPlayer, Outcome::Ends, "signal 10"},
    {"CtrlC", 0, "\x03", Where::AdlibPlayer, Outcome::GoesOn, ""},
    {"CtrlBackslash", 0, "\x1c", Where::AdlibPlayer, Outcome::GoesOn, ""},
    {"CtrlZ", 0, "\x1a", Where::AdlibPlayer, Outcome::StopsAndGoesOn, ""},
};

// The table, and its rows with a player once more with the player on PipeWire.
std::vector<SignalCase> CasesOnBothServers() {
    std::vector<SignalCase> all(std::begin(Cases), std::end(Cases));
    for (SignalCase c : Cases)
        if (c.where == Where::Player || c.where == Where::AdlibPlayer) {
            c.pipeWire = true;
            all.push_back(c);
        }
    return all;
}

std::string CaseName(const SignalCase& c) {
    return std::string(c.name) + WhereName(c.where) + (c.pipeWire ? "OnPipeWire" : "");
}

void PrintTo(const SignalCase& c, std::ostream* os) { *os << CaseName(c); }

class SignalTable : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalTable, EndsOrGoesOnAndHandsTheTerminalBack) {
    const SignalCase& c = GetParam();
    SignalRun run(c.where, c.pipeWire);
    ASSERT_NO_FATAL_FAILURE(run.Start());
    PtyTerminal& t = run.T();

    if (c.signal != 0) {
        ASSERT_EQ(kill(run.Shell(), c.signal), 0);
    } else {
        t.Send(c.keys);
    }

    switch (c.outcome) {
    case Outcome::Ends:
        run.ExpectEnded(c.status, c.line);
        if (c.keys != nullptr) run.ExpectNoCoreFiles();
        return;
    case Outcome::GoesOn:
        if (c.where == Where::Menu) {
            // Ctrl-Z at the menu is a key; a continue on top of it changes nothing either.
            t.Pump(Millis{100});
            ASSERT_EQ(kill(run.Shell(), SIGCONT), 0);
        }
        run.ExpectChildGone();
        break;
    case Outcome::StopsAndGoesOn: {
        // The program's group stops, then the shell, with the terminal handed back.
        const bool child = c.where != Where::Menu;
        ASSERT_TRUE(t.WaitUntil([&] { return run.Stopped(); }, LongWait)) << t.Dump();
        if (child) {
            EXPECT_EQ(StateOf(run.Child()).state, 'T');
        }
        EXPECT_EQ(StateOf(run.Shell()).state, 'T');
        EXPECT_EQ(run.Job("stops"), "stopped by " + std::to_string(SIGTSTP) + "\n");
        EXPECT_EQ(run.Job("stty-stopped"), run.Job("stty-before"));
        EXPECT_TRUE(t.WaitUntil([&] { return !t.AltScreen(); })) << t.Dump();
        EXPECT_TRUE(t.CursorVisible());
        EXPECT_EQ(t.TrimmedRow(0), Marker) << t.Dump();
        EXPECT_EQ(t.TrimmedRow(1), "") << t.Dump();
        EXPECT_EQ(t.Cursor(), (Position{1, 0}));

        // fg: both go on, the shell's screen is back, and the program has the keys again.
        ASSERT_EQ(kill(run.JobShellPid(), SIGUSR1), 0);
        EXPECT_TRUE(t.WaitUntil([&] {
            return StateOf(run.Shell()).state != 'T' && (!child || StateOf(run.Child()).state != 'T') && t.AltScreen();
        })) << t.Dump();
        if (child) {
            EXPECT_EQ(StateOf(run.Child()).foreground, run.Child());
            t.Send(run.EndKey());
            run.ExpectChildGone();
        }
        break;
    }
    }
    ASSERT_NO_FATAL_FAILURE(run.ExpectAtMenu());
    t.Send("\x1b");
    run.ExpectEnded("exit 0");
    run.ExpectNoCoreFiles();
}

// A program deaf to SIGTERM and SIGHUP gets a second, then SIGKILL: the shell ends well
// within two seconds (a wait of a few seconds is another figure, not a busy machine).
TEST(SignalEnd, AProgramThatIgnoresTheSignalIsKilledAfterASecond) {
    for (int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        SignalRun run(Where::Stubborn);
        ASSERT_NO_FATAL_FAILURE(run.Start());
        const auto sent = Clock::now();
        ASSERT_EQ(kill(run.Shell(), signal), 0);
        run.ExpectEnded("exit " + std::to_string(128 + signal));
        const auto took = std::chrono::duration_cast<Millis>(Clock::now() - sent).count();
        EXPECT_GE(took, 900);
        EXPECT_LT(took, 1800);
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalTable, ::testing::ValuesIn(CasesOnBothServers()),
                         [](const ::testing::TestParamInfo<SignalCase>& p) { return CaseName(p.param); });

}  // namespace
}  // namespace term

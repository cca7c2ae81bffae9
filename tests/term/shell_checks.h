// Checks of the shell in a real terminal, shared by the terminal tests: what it leaves in
// the file tree and holds open, its screen read back, and a run between two stty captures.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pty_harness.h"
#include "shell_session.h"
#include "song_drive.h"

namespace term {

// Printed on the user's screen before the shell starts in a Session.
extern const std::string Marker;

struct EntryState {
    unsigned mode = 0;
    long long size = 0;
    long long mtimeNs = 0;
    long long ctimeNs = 0;
    bool operator==(const EntryState&) const = default;
};
using TreeState = std::map<std::string, EntryState>;  // by path below the root

// lstat of everything below the root, links not followed: any creation, removal, write or
// change of metadata shows (reading changes nothing here; atimes are left out).
TreeState Snapshot(const std::string& root);
std::string Printable(const std::string& s);
// "created: ", "removed: " and "changed: " lines; empty when the trees agree.
std::string TreeChanges(const TreeState& before, const TreeState& after);

// Descriptors of `pid` open for writing on a file: anything but a terminal, a pipe, an event,
// or what the test itself handed over.
std::string FilesOpenForWriting(pid_t pid, const std::vector<std::string>& inherited = {});
bool WaitNoChildren(pid_t shell, Millis timeout);
bool WriteBytes(const std::string& path, const std::string& content, mode_t mode = 0644);

// Whatever does not stand where the shell screen has it: outer frames, title, both panels
// and the 36-column rows of the list, with their colours. Empty when the screen is whole.
std::string ScreenFaults(const PtyTerminal& t);
// The same once the frame on its way has arrived whole: a large frame may reach the
// terminal in several reads. Waits up to two seconds for a screen without faults.
std::string SettledScreenFaults(PtyTerminal& t);

struct PanelRow {
    int row = 0;
    std::string name;
    int number = 0;
    long size = 0;
    bool selected = false;
};
std::vector<PanelRow> PanelEntries(const PtyTerminal& t);
std::optional<PanelRow> SelectedRow(const PtyTerminal& t);
// The panel is a whole window around the selection: consecutive numbers from the top row,
// the selection 8 rows down where 8 entries precede it.
bool SettledOn(const PtyTerminal& t, int number);
bool WaitForSelected(PtyTerminal& t, int number, Millis timeout = DefaultWait);
// Every name of the catalogue, walked from Home a page at a time.
std::vector<std::string> AllNames(PtyTerminal& t, int count);

// A run of the shell between two stty captures, with the checks every case ends with.
class Session {
public:
    explicit Session(const StartOptions& shell, bool findShell = true)
        : wrap_(shell, SttyWrapOptions{Marker, false}), t_(wrap_.Options()) {
        if (findShell) shell_ = FindChildProcess(t_.Pid(), ShellPath());
    }
    PtyTerminal& T() { return t_; }
    pid_t Shell() const { return shell_; }
    const SttyWrap& Wrap() const { return wrap_; }

    // Esc ends the shell, and the terminal is the user's again, as it was.
    void EndWithEsc() {
        t_.Send("\x1b");
        ExpectHandedBack(0);
    }

    void ExpectHandedBack(int status) {
        auto end = t_.WaitExit(Millis{5000});
        ASSERT_TRUE(end && end->IsExit(0)) << t_.Dump();
        EXPECT_EQ(wrap_.Status(), status) << t_.Dump();
        EXPECT_FALSE(t_.AltScreen()) << t_.Dump();
        EXPECT_TRUE(t_.CursorVisible()) << t_.Dump();
        EXPECT_EQ(wrap_.SttyAfter(), wrap_.SttyBefore());
        EXPECT_NE(wrap_.SttyBefore(), "");
    }

    // The shell holds no file open for writing and runs no program.
    void ExpectQuiet(const std::vector<std::string>& inherited = {}) {
        ASSERT_GT(shell_, 0) << t_.Dump();
        EXPECT_EQ(FilesOpenForWriting(shell_, inherited), "");
        EXPECT_TRUE(ChildProcesses(shell_).empty());
    }

private:
    SttyWrap wrap_;
    PtyTerminal t_;
    pid_t shell_ = -1;
};

std::string SandboxRoot(const ShellSandbox& box);
// A stand-in for both ADLIB players that notes each start: its arguments, NUL-separated,
// after their count, in the file named by $HOSTILE_LOG.
bool LoggingPlayers(const std::string& folder);
std::vector<std::vector<std::string>> ReadLog(const std::string& path);
std::string QuirnetPlayer();

}  // namespace term

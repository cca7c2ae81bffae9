// A real terminal for tests: a program runs in a pseudo-terminal and everything it writes is
// read back through a libvterm screen, the way a user's terminal emulator would show it.
//
// Rows and columns are counted from 0, as libvterm counts them. Every wait is bounded; nothing
// here blocks longer than the timeout it is given.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "temp_folder.h"

struct VTerm;
struct VTermScreen;

namespace term {

using Millis = std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

inline constexpr Millis DefaultWait{3000};

struct StartOptions {
    StartOptions() = default;
    explicit StartOptions(std::vector<std::string> args) : argv(std::move(args)) {}

    std::vector<std::string> argv;                         // argv[0] is the program; searched on PATH without a '/'
    std::vector<std::pair<std::string, std::string>> env;  // added to or replacing the test's own
    std::vector<std::string> unsetEnv;                     // removed from the test's own
    std::string cwd;                                       // empty: the test's own
    int rows = 25;
    int cols = 80;
    std::string term = "xterm-256color";
};

struct Colour {
    bool isDefault = false;            // the terminal's default foreground (or background)
    int index = -1;                    // palette index when the program chose one, else -1
    std::uint8_t r = 0, g = 0, b = 0;  // always filled, also for palette and default colours

    bool IsIndex(int i) const { return !isDefault && index == i; }
    bool IsRgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue) const {
        return r == red && g == green && b == blue;
    }
};

struct Cell {
    std::string text;      // UTF-8 of the character; " " for a cell never written
    bool written = false;  // false for a cell that holds nothing (erased or never touched)
    Colour fg, bg;
    bool bold = false, reverse = false, underline = false, blink = false;
};

struct Position {
    int row = 0;
    int col = 0;
    bool operator==(const Position&) const = default;
};

struct ExitStatus {
    bool exited = false;  // ended through exit(); otherwise killed by `signal`
    int code = -1;
    int signal = 0;
    static ExitStatus FromWait(int status);
    bool IsExit(int c) const { return exited && code == c; }
    bool IsSignal(int s) const { return !exited && signal == s; }
    std::string Describe() const;
};

class PtyTerminal {
public:
    // Starts the program at once; Started() tells whether the fork succeeded. A program that
    // cannot be executed ends with exit code 127 and a line on the terminal.
    explicit PtyTerminal(const StartOptions& options);
    ~PtyTerminal();  // kills the child's process group if it still runs
    PtyTerminal(const PtyTerminal&) = delete;
    PtyTerminal& operator=(const PtyTerminal&) = delete;

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    int Rows() const { return rows_; }
    int Cols() const { return cols_; }

    // Keys: the bytes go to the program as typed.
    void Send(std::string_view bytes);

    // Reads what the program has written, waiting at most `wait` for the first byte.
    void Pump(Millis wait = Millis{0});
    // Pumps until `done` holds (true) or the time is up or the program can write no more (false).
    bool WaitUntil(const std::function<bool()>& done, Millis timeout = DefaultWait);
    bool WaitForRowText(int row, std::string_view text, Millis timeout = DefaultWait);
    bool WaitForScreenText(std::string_view text, Millis timeout = DefaultWait);
    // Pumps for the whole `span` and gives the bytes that arrived in it.
    std::size_t BytesDuring(Millis span);

    Cell CellAt(int row, int col) const;
    // `count` cells from (row, col) as UTF-8, unwritten cells as blanks.
    std::string Text(int row, int col, int count) const;
    std::string RowText(int row) const;     // the whole row, blanks kept
    std::string TrimmedRow(int row) const;  // without trailing blanks
    std::string ScreenText() const;         // trimmed rows, each ended by '\n'
    // Cells up to and including the last one that holds a written character (a space counts).
    int WrittenWidth(int row) const;

    Position Cursor() const;
    // The attributes that the next character written would get (text is empty).
    Cell Pen() const;
    // As xterm keeps it: only DECTCEM (and a reset) changes it. libvterm also restores it when
    // the alternate screen is left, which would hide a shell that never shows the cursor again.
    bool CursorVisible() const { return cursorVisible_; }
    bool AltScreen() const { return altScreen_; }
    bool EverCursorHidden() const { return everCursorHidden_; }
    bool EverAltScreen() const { return everAltScreen_; }

    std::size_t BytesReceived() const { return total_; }
    std::size_t BytesReceivedBetween(Clock::time_point from, Clock::time_point to) const;
    std::size_t BytesReceivedSince(Clock::time_point from) const {
        return BytesReceivedBetween(from, Clock::time_point::max());
    }
    const std::string& Transcript() const { return transcript_; }  // every byte received

    // The terminal window changes size: the kernel tells the program, the screen follows.
    void Resize(int rows, int cols);
    // The emulator takes the bytes as if the terminal itself had drawn them (a terminal that
    // lost its content); the program knows nothing of it.
    void Scribble(std::string_view bytes);
    // The terminal's line discipline has echo and line editing on, as a user's shell wants it.
    bool Cooked() const;

    // Pumps while waiting; the status is kept once the child has been reaped.
    std::optional<ExitStatus> WaitExit(Millis timeout = DefaultWait);
    std::optional<ExitStatus> Exit() const { return exit_; }
    void Kill(int signal);  // the child itself, not its group

    // The screen and state as text, for failure messages.
    std::string Dump() const;

private:
    friend struct VTermCallbacks;
    void Record(const char* bytes, std::size_t len);
    void Feed(const char* bytes, std::size_t len);  // Record, then send the terminal's replies
    bool ReadOnce(Millis wait);                     // false while no one holds the terminal's other side
    void Reap(bool block);
    void TrackCursorVisibility(const char* bytes, std::size_t len);

    pid_t pid_ = -1;
    int master_ = -1;
    bool eof_ = false;
    int rows_, cols_;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    bool cursorVisible_ = true;
    bool altScreen_ = false;
    bool everCursorHidden_ = false;
    bool everAltScreen_ = false;
    enum class Scan { Ground, Escape, Csi } scan_ = Scan::Ground;
    std::string csi_;  // parameters and intermediates of the control sequence being read
    std::size_t total_ = 0;
    std::vector<std::pair<Clock::time_point, std::size_t>> arrivals_;
    std::string transcript_;
    std::string replies_;  // the terminal's answers to queries, sent back to the program
    std::optional<ExitStatus> exit_;
};

// A fresh folder under $TMPDIR (or /tmp) with an 8.3 name, removed with everything in it at
// the end.
using TempDir = testutil::TempFolder;

std::string ReadFile(const std::string& path);

// Runs a program under /bin/sh between two `stty -a` of the same terminal, so that a test can
// see what the program left behind. The program and its arguments reach the script only as
// positional parameters, never as part of its text.
struct SttyWrapOptions {
    std::string marker;           // printed on the terminal, with a line end, before the program
    bool redirectStdout = false;  // the program's standard output goes to a file
};

class SttyWrap {
public:
    SttyWrap(const StartOptions& program, const SttyWrapOptions& wrap);
    const StartOptions& Options() const { return options_; }
    std::string SttyBefore() const;
    std::string SttyAfter() const;
    std::optional<int> Status() const;  // "$?" of the program; none if the script did not get there
    bool StdoutExists() const;
    std::string Stdout() const;
    // The program's own process, a child of the wrapping shell, once it has been executed.
    pid_t ProgramPid(pid_t shellPid, Millis timeout = DefaultWait) const;

private:
    TempDir dir_;
    std::string program_;
    StartOptions options_;
};

// A child of `parent` whose executable is `exePath`; -1 when none appears in time.
// The living processes whose parent is `parent`, read from /proc.
std::vector<pid_t> ChildProcesses(pid_t parent);
pid_t FindChildProcess(pid_t parent, const std::string& exePath, Millis timeout = DefaultWait);

}  // namespace term

// The services the shell's logic runs over, one small interface per service.
// posix/ realises them over Linux and the terminal, fake/ in memory for the tests.
// The logic reaches them only through Sys(); it never knows which one runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"

namespace platform {

constexpr int PageColumns = 80;
constexpr int PageRows = 25;

struct Cell {
    std::uint8_t Char;  // code page 437
    std::uint8_t Attr;  // background high nibble, foreground low nibble
};

// 80 x 25 cells row by row from the top-left corner: exactly 4000 bytes.
struct Page {
    Cell Cells[PageRows * PageColumns];
    Cell& At(int column, int row) { return Cells[(row - 1) * PageColumns + (column - 1)]; }
    const Cell& At(int column, int row) const { return Cells[(row - 1) * PageColumns + (column - 1)]; }
};
static_assert(sizeof(Page) == 4000, "a page is 4000 bytes");

// The text page. Both pages live in memory and are the only truth; the device
// shows the page of its display type. Nothing here reports a failure.
class VideoPage {
public:
    virtual ~VideoPage() = default;
    virtual Page& ColourPage() = 0;
    virtual Page& MonoPage() = 0;
    // Whether the display is in a text mode; SetColourTextMode switches to 80 x 25 colour text.
    virtual bool InTextMode() = 0;
    virtual void SetColourTextMode() = 0;
    // Where the cursor stood when the program started, 1-based.
    virtual void StartCursor(int& column, int& row) = 0;
    // The cursor moved (the hardware cursor follows it).
    virtual void PlaceCursor(int column, int row) = 0;
    // One character written through the cursor, after the page was updated:
    // before the first Cleared a terminal shows it as a teletype would (CR, LF, BS, BEL).
    virtual void Teletype(std::uint8_t ch, std::uint8_t attr) = 0;
    // The whole page was cleared; on a terminal full-screen display begins here.
    virtual void Cleared() = 0;
    // Gives the display back to the user as it was before the program: normal screen,
    // cooked keyboard, visible cursor, default colours. Safe to call any number of times.
    virtual void HandBack() = 0;
};

// The hardware cursor's first and last scan line; bit 5 of start set hides it.
class CursorShape {
public:
    virtual ~CursorShape() = default;
    virtual void SetCursorShape(std::uint8_t start, std::uint8_t end) = 0;
};

// Display-adapter detection.
class DisplayType {
public:
    virtual ~DisplayType() = default;
    // True only for the monochrome display (on a terminal: one without colour).
    virtual bool IsMonochrome() = 0;
};

// Key bytes: an extended key arrives as 0, then its scan code on the next read.
class Keyboard {
public:
    virtual ~Keyboard() = default;
    // Immediate: never blocks and never sends anything to the display.
    virtual bool KeyWaiting() = 0;
    // Waits at most the given time for a key; true when one is waiting. The display
    // is brought up to date before it blocks, never while keys are pending.
    virtual bool WaitForKey(int milliseconds) = 0;
    // Blocks until a byte is there (showing the page first, like WaitForKey).
    virtual std::uint8_t ReadKey() = 0;
    // Drops every byte that waits.
    virtual void DiscardKeys() = 0;
};

class Speaker {
public:
    virtual ~Speaker() = default;
    virtual void StartTone(unsigned hertz) = 0;
    virtual void StopTone() = 0;
    virtual void Delay(unsigned milliseconds) = 0;
};

struct ClockTime {
    std::uint16_t Hours, Minutes, Seconds, Hundredths;
};
struct ClockDate {
    std::uint16_t Year, Month, Day, DayOfWeek;  // DayOfWeek 0 = Sunday
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual ClockTime GetTime() = 0;
    virtual ClockDate GetDate() = 0;
};

// DOS file attributes.
constexpr std::uint8_t AttrReadOnly = 0x01;
constexpr std::uint8_t AttrHidden = 0x02;
constexpr std::uint8_t AttrSystem = 0x04;
constexpr std::uint8_t AttrVolume = 0x08;
constexpr std::uint8_t AttrDirectory = 0x10;
constexpr std::uint8_t AttrArchive = 0x20;

struct SearchMatch {
    NameText Name;          // upper-case 8.3 name
    std::int32_t Size = 0;  // 0 for a folder
    std::uint8_t Attributes = 0;
};

// One directory search in progress, owned by its caller. Nothing done between its
// requests disturbs it: a file system either takes the matches when the search starts,
// or keeps in Source what it works them out from as it goes.
struct DirSearch {
    std::vector<SearchMatch> Matches;
    std::size_t NextIndex = 0;
    std::shared_ptr<void> Source;
};

// Drives with one current directory each; paths in DOS form ("C:\ADLIB").
class FileSystem {
public:
    virtual ~FileSystem() = default;
    // The current drive's letter, ":", "\" and the path below the root.
    virtual PathText CurrentDir() = 0;
    // A leading "L:" first makes that drive current. A failure changes nothing.
    virtual bool ChangeDir(std::string_view path) = 0;
    // Searches the current directory; false when nothing (more) matches.
    virtual bool FindFirst(std::string_view pattern, std::uint8_t mask, DirSearch& search, SearchMatch& match) = 0;
    virtual bool FindNext(DirSearch& search, SearchMatch& match) = 0;
    // The name itself, then each ";"-separated directory followed by the name; the first
    // candidate that exists and is neither a folder nor a volume label, or empty text.
    virtual LongText LocateFile(std::string_view name, std::string_view dirs) = 0;
};

// The environment as "NAME=value" entries, in their order.
class Environment {
public:
    virtual ~Environment() = default;
    virtual std::size_t EntryCount() = 0;
    virtual std::string_view Entry(std::size_t index) = 0;
};

using TailText = Text<126>;

class Programs {
public:
    virtual ~Programs() = default;
    // Runs the program and waits for its end. The outcome, kept for the record only:
    // the program's exit status, 128 + the signal that ended it, or an error code when it
    // could not start (an empty path starts nothing).
    virtual int RunProgram(const PathText& path, const TailText& tail) = 0;
    // Breaks, errors and the keyboard go to the system and the child from here...
    virtual void HandOverVectors() = 0;
    // ...and back to the shell from here.
    virtual void TakeBackVectors() = 0;
};

class CommandLine {
public:
    virtual ~CommandLine() = default;
    virtual std::size_t ArgCount() = 0;
    virtual std::string_view Arg(std::size_t index) = 0;
    // The program file's own path in DOS form, or empty text when unknown.
    virtual LongText ProgramPath() = 0;
};

class BreakWatch {
public:
    virtual ~BreakWatch() = default;
    virtual void Watch() = 0;
    // Ctrl-Break was pressed while the shell itself ran.
    virtual bool BreakPending() = 0;
    // Ends the program at once with the exit code.
    [[noreturn]] virtual void Terminate(int exitCode) = 0;
};

struct Services {
    VideoPage* Video = nullptr;
    CursorShape* Cursor = nullptr;
    DisplayType* Display = nullptr;
    Keyboard* Keys = nullptr;
    Speaker* Sound = nullptr;
    Clock* Time = nullptr;
    FileSystem* Files = nullptr;
    Environment* Env = nullptr;
    Programs* Run = nullptr;
    CommandLine* Args = nullptr;
    BreakWatch* Break = nullptr;
};

// The services in force; set once by main (or by a test) before any logic runs.
Services& Sys();
void UseServices(const Services& services);

}  // namespace platform

// The platform in memory, for the unit tests: a page to inspect, scripted keys, a clock
// the test sets, a speaker and a program runner that record what they were asked.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/fake/fake_files.h"
#include "platform/platform.h"

namespace fake {

class FakeVideo : public platform::VideoPage, public platform::CursorShape, public platform::DisplayType {
public:
    FakeVideo();
    platform::Page& ColourPage() override { return Colour; }
    platform::Page& MonoPage() override { return Mono; }
    bool InTextMode() override { return TextMode; }
    void SetColourTextMode() override {
        TextMode = true;
        ++ModeSwitches;
    }
    void StartCursor(int& column, int& row) override {
        column = StartColumn;
        row = StartRow;
    }
    void PlaceCursor(int column, int row) override {
        CursorColumn = column;
        CursorRow = row;
    }
    void Teletype(std::uint8_t ch, std::uint8_t attr) override;
    void Cleared() override { ++Clears; }
    void HandBack() override { ++HandBacks; }
    void SetCursorShape(std::uint8_t start, std::uint8_t end) override {
        ShapeStart = start;
        ShapeEnd = end;
    }
    bool IsMonochrome() override { return Monochrome; }

    // Row text of the active-looking page, columns from..to inclusive.
    std::string RowText(int row, int from = 1, int to = 80, bool mono = false) const;
    std::uint8_t AttrAt(int column, int row, bool mono = false) const;
    std::uint8_t CharAt(int column, int row, bool mono = false) const;

    platform::Page Colour;
    platform::Page Mono;
    bool TextMode = true;
    int ModeSwitches = 0;
    bool Monochrome = false;
    int StartColumn = 1, StartRow = 1;
    int CursorColumn = 1, CursorRow = 1;
    std::string TeletypeLog;  // every byte written through the cursor, in order
    int Clears = 0;
    int HandBacks = 0;
    int ShapeStart = 6, ShapeEnd = 7;
};

class FakeKeyboard : public platform::Keyboard {
public:
    explicit FakeKeyboard(class FakeClock& clock) : Time(clock) {}
    bool KeyWaiting() override { return !Pending.empty(); }
    bool WaitForKey(int milliseconds) override;
    std::uint8_t ReadKey() override;
    void DiscardKeys() override { Pending.clear(); }

    void Type(std::string_view bytes) {
        for (char c : bytes) Pending.push_back(static_cast<std::uint8_t>(c));
    }
    void Extended(std::uint8_t scanCode) {
        Pending.push_back(0);
        Pending.push_back(scanCode);
    }
    // Keys that arrive while the shell waits (at the next WaitForKey), not before.
    void TypeLater(std::string_view bytes) {
        for (char c : bytes) Later.push_back(static_cast<std::uint8_t>(c));
    }
    void ExtendedLater(std::uint8_t scanCode) {
        Later.push_back(0);
        Later.push_back(scanCode);
    }

    std::deque<std::uint8_t> Pending;
    std::deque<std::uint8_t> Later;
    std::vector<int> Waits;  // every WaitForKey's time, in order
    // When the script is used up, an Esc arrives after this many empty waits (or at once
    // on a read), so that a loop under test always ends; RanDry tells it happened.
    int IdleLimit = 100;
    bool RanDry = false;

private:
    class FakeClock& Time;
    int EmptyWaits = 0;
};

class FakeSpeaker : public platform::Speaker {
public:
    void StartTone(unsigned hertz) override { Log.push_back("tone " + std::to_string(hertz)); }
    void StopTone() override { Log.push_back("stop"); }
    void Delay(unsigned milliseconds) override { Log.push_back("delay " + std::to_string(milliseconds)); }
    std::vector<std::string> Log;
};

class FakeClock : public platform::Clock {
public:
    platform::ClockTime GetTime() override {
        ReadOrder += 't';
        return Now;
    }
    platform::ClockDate GetDate() override {
        ReadOrder += 'd';
        return Today;
    }
    void Set(int hours, int minutes, int seconds, int hundredths);
    void Advance(int milliseconds);  // rolls over seconds, minutes and hours (not the date)
    platform::ClockTime Now{13, 45, 30, 25};
    platform::ClockDate Today{1996, 1, 5, 5};
    std::string ReadOrder;  // 't' and 'd' in the order read
};

class FakeEnvironment : public platform::Environment {
public:
    std::size_t EntryCount() override { return Entries.size(); }
    std::string_view Entry(std::size_t index) override { return Entries[index]; }
    std::vector<std::string> Entries;
};

struct ProgramRun {
    std::string Path, Tail, Directory;
    bool VectorsHandedOver;
    std::string Keys;  // the keys that waited, handed to the program as the posix runner does
};

class FakePrograms : public platform::Programs {
public:
    FakePrograms(platform::FileSystem& files, FakeKeyboard& keys) : Files(files), Keys(keys) {}
    // As the posix runner: the keys waiting at the hand-over (or the run) go to the program;
    // those it typed are dropped at the take-back, and those no program took are the shell's
    // again.
    int RunProgram(const PathText& path, const platform::TailText& tail) override;
    void HandOverVectors() override;
    void TakeBackVectors() override;

    std::vector<ProgramRun> Runs;
    std::vector<std::string> Log;  // "handover", "run", "takeback" in order
    bool HandedOver = false;
    std::function<void()> DuringRun;  // what the "program" does, e.g. draw on the page

private:
    void TakeWaitingKeys();
    platform::FileSystem& Files;
    FakeKeyboard& Keys;
    std::string Held;
};

class FakeCommandLine : public platform::CommandLine {
public:
    std::size_t ArgCount() override { return Args.size(); }
    std::string_view Arg(std::size_t index) override { return Args[index]; }
    LongText ProgramPath() override { return LongText(Path); }
    std::vector<std::string> Args;
    std::string Path = "C:\\QUIRNET\\QUIRNET.EXE";
};

class FakeBreak : public platform::BreakWatch {
public:
    explicit FakeBreak(FakeVideo& video) : Video(video) {}
    void Watch() override { Watching = true; }
    bool BreakPending() override { return Pending; }
    // Prints Describe() to standard error, then ends: death tests read it.
    [[noreturn]] void Terminate(int exitCode) override;
    bool Watching = false;
    bool Pending = false;
    std::function<std::string()> Describe;

private:
    FakeVideo& Video;
};

// All fakes together; Install() makes them the services in force.
struct FakePlatform {
    FakePlatform();
    void Install();

    FakeVideo Video;
    FakeClock Clock;
    FakeKeyboard Keys{Clock};
    FakeSpeaker Speaker;
    FakeFiles Files;
    FakeEnvironment Env;
    FakePrograms Programs{Files, Keys};
    FakeCommandLine Args;
    FakeBreak Break{Video};
};

}  // namespace fake

// The controlling terminal as the shell's display, keyboard, speaker and break watch.
// Line mode until the first Cleared: text written through the cursor goes straight to
// the terminal at its own cursor. Full-screen from there: the alternate screen, a raw
// keyboard, and the page shown through ncurses whenever the shell is about to block.
// One terminal per process: the signal handlers hand it back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "platform/posix/child_terminal.h"
#include "platform/posix/colours.h"
#include "platform/posix/key_decoder.h"

namespace posix {

class PosixTerminal final : public platform::VideoPage,
                            public platform::CursorShape,
                            public platform::DisplayType,
                            public platform::Keyboard,
                            public platform::Speaker,
                            public platform::BreakWatch,
                            public ChildTerminal {
public:
    PosixTerminal();
    ~PosixTerminal() override;
    PosixTerminal(const PosixTerminal&) = delete;
    PosixTerminal& operator=(const PosixTerminal&) = delete;

    // Opens /dev/tty; false when the process has no controlling terminal (or no
    // terminal description can drive it). Changes nothing on the terminal.
    bool Open();

    platform::Page& ColourPage() override { return Colour; }
    platform::Page& MonoPage() override { return Mono; }
    bool InTextMode() override { return true; }
    void SetColourTextMode() override {}
    void StartCursor(int& column, int& row) override;
    void PlaceCursor(int column, int row) override;
    void Teletype(std::uint8_t ch, std::uint8_t attr) override;
    void Cleared() override;
    void HandBack() override;

    void SetCursorShape(std::uint8_t start, std::uint8_t end) override;
    bool IsMonochrome() override { return Depth == ColourDepth::None; }

    bool KeyWaiting() override;
    bool WaitForKey(int milliseconds) override;
    std::uint8_t ReadKey() override;
    void DiscardKeys() override;

    // On the Linux console the real tone; elsewhere one bell for the first tone of a
    // run: a tone rings only when no bell rang in the last BellGapMilliseconds.
    static constexpr int BellGapMilliseconds = 150;
    void StartTone(unsigned hertz) override;
    void StopTone() override;
    void Delay(unsigned milliseconds) override;

    void Watch() override;
    bool BreakPending() override;
    [[noreturn]] void Terminate(int exitCode) override;

    void SuspendForChild() override;
    void ResumeAfterChild() override;
    int ForegroundTerminal() override;
    void ChildStarted(pid_t group, bool foreground) override;
    void ChildEnded() override;
    void ChildStopped() override;

    // Line output held back until the end of the text being written.
    void FlushLine();

private:
    struct Curses;
    enum class Mode { Line, Full, HandedBack };

    bool StartCurses();
    void SetRaw();
    void Show(bool cursorVisible = false);
    void Render(bool cursorVisible);
    void DrawCell(int column, int row, platform::Cell cell);
    int PairFor(int foreground, int background);
    void TakeSize();
    void Drain();
    void ExpireIfQuiet();
    void Block(int milliseconds);
    void Ring();
    void AppendLineAttr(std::uint8_t attr);
    bool OwnsInput() const { return Tty >= 0 && State != Mode::HandedBack && !ChildRunning; }

    int Tty = -1;
    std::unique_ptr<Curses> Nc;
    ColourDepth Depth = ColourDepth::None;
    bool ConsoleSound = false;

    platform::Page Colour;
    platform::Page Mono;
    Mode State = Mode::Line;
    bool ChildRunning = false;
    bool Watching = false;
    bool EverFull = false;

    int CursorColumn = 1, CursorRow = 1;
    bool CursorHidden = false;

    std::string LineOut;
    std::uint8_t LineAttr = 0x07;

    // What the terminal shows now, so that only changes go out.
    platform::Page Shown;
    bool ShownValid = false;
    int ShownCursor = -1;  // -1: unknown, else visible (1) or hidden (0)
    int ShownColumn = 0, ShownRow = 0;
    bool NoteShown = false;
    bool FullRepaint = true;
    bool StartSent = false;
    bool EnterAgain = false;  // the alternate screen was left behind ncurses' back
    bool CursorBeliefStale = false;
    // Updates between full repaints go out without ncurses, which ends every update with
    // the attributes reset: each clock tick would otherwise set its colours anew.
    bool QuickUpdate(const platform::Page& page);
    void AppendLook(std::string& out, const CellLook& look);
    bool QuickCapable = false;
    bool NcStale = false;  // the terminal changed behind ncurses' back: repaint in full
    bool QuickLookKnown = false;
    CellLook QuickLook;
    int QuickRow = -1, QuickColumn = -1;  // where the terminal's cursor is, when known
    int Rows = 25, Columns = 80;

    KeyDecoder Decoder;
    long long LastInputAt = 0;
    bool BreakSeen = false;
    long long LastBreakLook = -1;
    long long LastRingAt = -1000000;
};

}  // namespace posix

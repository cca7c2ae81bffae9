// The one hand-back: what the terminal is given back by every way out.
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/tty/console_screen.h"
#include "platform/tty/tty.h"
#include "platform/tty/tty_parts.h"

namespace posix::tty {

namespace {

using parts::Child;
using parts::Terminal;

// What is on the terminal that the hand-back undoes.
struct HandBackRecord {
    volatile sig_atomic_t FullScreen = 0;  // the alternate screen is on display
    volatile sig_atomic_t ColoursChanged = 0;
    volatile sig_atomic_t Tone = 0;
    char Leave[256] = {};
    std::size_t LeaveLength = 0;
    char DefaultColours[64] = {};
    std::size_t DefaultColoursLength = 0;
    void (*FlushFirst)() = nullptr;
};

HandBackRecord Undo;

void Keep(char* target, std::size_t capacity, std::size_t& length, std::string_view bytes) {
    length = bytes.size() < capacity ? bytes.size() : capacity;
    std::memcpy(target, bytes.data(), length);
}

void AtExit() {
    if (Undo.FlushFirst != nullptr) Undo.FlushFirst();
    HandBack();
}

}  // namespace

namespace parts {

void InstallHandBackAtExit() { std::atexit(AtExit); }

}  // namespace parts

void SetLeaveFullScreen(std::string_view bytes) { Keep(Undo.Leave, sizeof Undo.Leave, Undo.LeaveLength, bytes); }

void SetDefaultColours(std::string_view bytes) {
    Keep(Undo.DefaultColours, sizeof Undo.DefaultColours, Undo.DefaultColoursLength, bytes);
}

void MarkFullScreen(bool on) {
    Undo.FullScreen = on ? 1 : 0;
    if (on) Undo.ColoursChanged = 0;
}

bool FullScreenMarked() { return Undo.FullScreen != 0; }

void MarkColoursChanged(bool on) { Undo.ColoursChanged = on ? 1 : 0; }

void MarkTone(bool sounding) { Undo.Tone = sounding ? 1 : 0; }

void AtExitBeforeHandBack(void (*flush)()) { Undo.FlushFirst = flush; }

void HandBack() {
    const int savedErrno = errno;
    if (Terminal.Fd >= 0 && Child.ForegroundGiven) {
        Child.ForegroundGiven = 0;
        parts::Foreground(getpgrp());
    }
    if (Terminal.Fd >= 0) {
        if (Undo.Tone) {
            ioctl(Terminal.Fd, KIOCSOUND, 0);
            Undo.Tone = 0;
        }
        if (Undo.FullScreen) {
            Undo.FullScreen = 0;
            Undo.ColoursChanged = 0;
            parts::WriteAll(Undo.Leave, Undo.LeaveLength);
            // The Linux console's own screen, kept since the start: the user's cells and cursor.
            console::Restore();
        } else if (Undo.ColoursChanged) {
            Undo.ColoursChanged = 0;
            parts::WriteAll(Undo.DefaultColours, Undo.DefaultColoursLength);
        }
        // A child may have left modes of its own.
        if (Terminal.RawOn || Child.HasTerminal) {
            Terminal.RawOn = 0;
            tcsetattr(Terminal.Fd, TCSAFLUSH, &Terminal.Saved);
        }
    }
    errno = savedErrno;
}

void Exit(int exitCode) {
    if (Undo.FlushFirst != nullptr) Undo.FlushFirst();
    HandBack();
    _exit(exitCode);
}

}  // namespace posix::tty

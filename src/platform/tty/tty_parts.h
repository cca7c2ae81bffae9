// What the pieces of tty share (tty.cpp, tty_hand_back.cpp, tty_signals.cpp,
// tty_child.cpp, tty_wake.cpp): records the signal handlers read, prepared beforehand,
// so that the handlers use nothing but write, tcsetattr, ioctl, kill, waitpid and
// sigaction. Not for use outside tty.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <termios.h>

#include <cstddef>

namespace posix::tty::parts {

// The terminal and its settings (tty.cpp).
struct TerminalRecord {
    int Fd = -1;
    struct termios Saved {};  // as found at Open
    struct termios Raw {};
    volatile sig_atomic_t RawOn = 0;    // raw mode is in force
    volatile sig_atomic_t WantRaw = 0;  // raw mode is wanted once the child is done
    bool KeySignals = true;
};
extern TerminalRecord Terminal;

// The child program that has the terminal (tty_child.cpp).
struct ChildRecord {
    volatile sig_atomic_t HasTerminal = 0;      // handed over: cooked, SIGINT ignored
    volatile pid_t Group = 0;                   // a child's group runs: it ends with us
    volatile sig_atomic_t ForegroundGiven = 0;  // ... and has the terminal's foreground
    struct termios StoppedModes {};             // the child's, while it is stopped
    bool StoppedModesKept = false;
};
extern ChildRecord Child;

// Writes all of it to the terminal, going on after signals.
void WriteAll(const char* data, std::size_t length);

// tty_hand_back.cpp: the hand-back at the process's normal end.
void InstallHandBackAtExit();

// tty_signals.cpp
void InstallSignalHandlers();
void Install(int signal, void (*handler)(int), int flags = SA_RESTART);
// SIGINT as the break watch has it (noted, or at its default).
void InstallBreakHandler();
// Ctrl-Z's own handling again after a stop of ours.
void InstallStopHandler();
// Stopped as Ctrl-Z stops a program (in a group without job control nothing stops).
void StopHere();
void NoteContinued();

// tty_child.cpp: the terminal's foreground to the group (safe from a background group).
void Foreground(pid_t group);
// The child's group gets `signal` and up to a second to end, then SIGKILL.
void EndChildGroup(int signal);

// tty_wake.cpp
void OpenWakePipe();
void Wake();

}  // namespace posix::tty::parts

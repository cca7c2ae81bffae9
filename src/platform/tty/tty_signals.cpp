// The signal handlers: every signal that ends, stops or continues the process hands the
// terminal back (and ends the child's group first; the ending signals through
// ending_signals.h); a resize, a continue and a watched SIGINT are noted for the program's
// next look.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/tty/ending_signals.h"
#include "platform/tty/tty.h"
#include "platform/tty/tty_parts.h"

namespace posix::tty {

namespace {

using parts::Child;
using parts::Terminal;

// What the handlers noted for the program.
struct SignalNotes {
    volatile sig_atomic_t BreakWatched = 0;
    volatile sig_atomic_t Break = 0;
    volatile sig_atomic_t Resize = 0;
    volatile sig_atomic_t Continue = 0;
};

SignalNotes Noted;

void OnBreak(int) {
    const int savedErrno = errno;
    Noted.Break = 1;
    parts::Wake();
    errno = savedErrno;
}

void OnResize(int) {
    const int savedErrno = errno;
    Noted.Resize = 1;
    parts::Wake();
    errno = savedErrno;
}

// What every ending signal does here before the process ends: the child's group asked to
// end (SIGTERM, SIGHUP and SIGINT go on to it as they are, any other as SIGTERM), then the
// terminal handed back.
void EndWithTerminal(int signal) {
    parts::EndChildGroup(signal == SIGTERM || signal == SIGHUP || signal == SIGINT ? signal : SIGTERM);
    HandBack();
}

// A stop (kill -TSTP) hands the terminal back for the user's shell and takes it again on
// continue. While a child runs, Ctrl-Z is the child's group's; a stop sent here stops
// that group, and the shell follows it through StopForChild.
void OnStop(int) {
    const int savedErrno = errno;
    if (Child.Group > 0) {
        // The child's group stops first; the shell follows once it sees that.
        kill(-Child.Group, SIGTSTP);
        errno = savedErrno;
        return;
    }
    const bool wasFull = FullScreenMarked(), wasRaw = Terminal.RawOn != 0;
    HandBack();
    parts::StopHere();
    // Continued.
    parts::InstallStopHandler();
    if (wasRaw && Terminal.Fd >= 0 && tcsetattr(Terminal.Fd, TCSADRAIN, &Terminal.Raw) == 0) Terminal.RawOn = 1;
    if (wasFull) Noted.Continue = 1;
    parts::Wake();
    errno = savedErrno;
}

// Continued, whether or not the stop went through OnStop (SIGSTOP cannot be caught, and
// the user's shell may have set its own modes meanwhile).
void OnContinue(int) {
    const int savedErrno = errno;
    if (Terminal.RawOn && !Child.HasTerminal && Terminal.Fd >= 0) tcsetattr(Terminal.Fd, TCSADRAIN, &Terminal.Raw);
    Noted.Continue = 1;
    parts::Wake();
    errno = savedErrno;
}

bool Take(volatile sig_atomic_t& flag) {
    if (!flag) return false;
    flag = 0;
    return true;
}

}  // namespace

namespace parts {

void Install(int signal, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    sigaction(signal, &action, nullptr);
}

void InstallBreakHandler() {
    if (Noted.BreakWatched)
        Install(SIGINT, OnBreak);
    else
        ending::DefaultInterrupt();
}

void InstallStopHandler() { Install(SIGTSTP, OnStop); }

void StopHere() {
    Install(SIGTSTP, SIG_DFL, 0);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    raise(SIGTSTP);
}

void NoteContinued() { Noted.Continue = 1; }

void InstallSignalHandlers() {
    InstallHandBackAtExit();
    ending::Add(EndWithTerminal);
    Install(SIGWINCH, OnResize);
    Install(SIGTSTP, OnStop);
    Install(SIGCONT, OnContinue);
}

}  // namespace parts

bool TakeContinued() { return Take(Noted.Continue); }

bool TakeResized() { return Take(Noted.Resize); }

bool TakeBreak() { return Take(Noted.Break); }

void WatchBreak(bool on) {
    Noted.BreakWatched = on ? 1 : 0;
    if (!Child.HasTerminal) parts::InstallBreakHandler();
}

void EndOnInterrupt() { ending::EndOnInterrupt(); }

}  // namespace posix::tty

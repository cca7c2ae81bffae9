// The child's job control: the terminal handed over and taken back, the child's group
// given the foreground, ended with us, stopped and continued with us.
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/tty/tty.h"
#include "platform/tty/tty_parts.h"

namespace posix::tty {

namespace parts {

ChildRecord Child;

// tcsetpgrp from a background group would stop us with SIGTTOU.
void Foreground(pid_t group) {
    sigset_t ttou, old;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &old);
    tcsetpgrp(Terminal.Fd, group);
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

namespace {

long long MsSince(const struct timespec& start) {
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
}

}  // namespace

void EndChildGroup(int signal) {
    const pid_t group = Child.Group;
    if (group <= 0) return;
    Child.Group = 0;
    kill(-group, signal);
    kill(-group, SIGCONT);  // a stopped group would not see it
    struct timespec start {};
    clock_gettime(CLOCK_MONOTONIC, &start);
    int status = 0;
    while (waitpid(group, &status, WNOHANG) != group && MsSince(start) < 1000) {
        struct timespec tick {
            0, 10 * 1000000L
        };
        nanosleep(&tick, nullptr);
    }
    // What is left of the group (the child itself, or what it started) is killed.
    if (kill(-group, 0) == 0) {
        kill(-group, SIGKILL);
        while (waitpid(group, &status, 0) < 0 && errno == EINTR) {}
    }
}

}  // namespace parts

using parts::Child;
using parts::Terminal;

void HandOverToChild() {
    if (Terminal.Fd < 0 || Child.HasTerminal) return;
    Child.HasTerminal = 1;
    if (Terminal.RawOn) {
        Terminal.RawOn = 0;
        tcsetattr(Terminal.Fd, TCSADRAIN, &Terminal.Saved);
    }
    parts::Install(SIGINT, SIG_IGN);
}

void TakeBackFromChild() {
    if (Terminal.Fd < 0 || !Child.HasTerminal) return;
    Child.HasTerminal = 0;
    if (Terminal.WantRaw && tcsetattr(Terminal.Fd, TCSADRAIN, &Terminal.Raw) == 0) Terminal.RawOn = 1;
    parts::InstallBreakHandler();
}

bool ChildRunning() { return Child.HasTerminal != 0; }

int ForegroundFd() { return Terminal.Fd >= 0 && tcgetpgrp(Terminal.Fd) == getpgrp() ? Terminal.Fd : -1; }

void ChildStarted(pid_t group, bool foreground) {
    Child.Group = group;
    if (foreground && Terminal.Fd >= 0) {
        parts::Foreground(group);
        Child.ForegroundGiven = 1;
    }
}

void ChildEnded() {
    Child.Group = 0;
    if (Child.ForegroundGiven) {
        Child.ForegroundGiven = 0;
        parts::Foreground(getpgrp());
    }
}

void StopForChild() {
    if (Terminal.Fd < 0) return;
    const bool full = FullScreenMarked();
    Child.StoppedModesKept = Child.ForegroundGiven && tcgetattr(Terminal.Fd, &Child.StoppedModes) == 0;
    HandBack();
    parts::StopHere();
    parts::InstallStopHandler();
    if (full) parts::NoteContinued();
}

void ContinueChild() {
    const pid_t group = Child.Group;
    if (Terminal.Fd < 0 || group <= 0) return;
    if (Child.StoppedModesKept) tcsetattr(Terminal.Fd, TCSADRAIN, &Child.StoppedModes);
    Child.StoppedModesKept = false;
    ChildStarted(group, ForegroundFd() >= 0);
    kill(-group, SIGCONT);
}

}  // namespace posix::tty

#include "platform/posix/tty.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace posix::tty {

namespace {

// Everything a signal handler needs, prepared beforehand, so that the handlers use
// nothing but write, tcsetattr, ioctl and sigaction.
struct State {
    int Fd = -1;
    struct termios Saved {};
    struct termios Raw {};
    volatile sig_atomic_t RawOn = 0;          // raw mode is in force
    volatile sig_atomic_t WantRaw = 0;        // raw mode is wanted once the child is done
    volatile sig_atomic_t FullScreen = 0;     // the alternate screen is on display
    volatile sig_atomic_t ColoursChanged = 0;
    volatile sig_atomic_t Tone = 0;
    volatile sig_atomic_t Child = 0;
    volatile sig_atomic_t Watched = 0;
    volatile sig_atomic_t BreakNoted = 0;
    volatile sig_atomic_t ResizeNoted = 0;
    volatile sig_atomic_t ContinueNoted = 0;
    char Leave[256] = {};
    std::size_t LeaveLength = 0;
    char Default[64] = {};
    std::size_t DefaultLength = 0;
    int WakeRead = -1, WakeWrite = -1;
    void (*Flush)() = nullptr;
    volatile pid_t ChildGroup = 0;              // a child's group runs: it ends with us
    volatile sig_atomic_t ForegroundGiven = 0;  // ... and has the terminal's foreground
    struct termios ChildModes {};               // the child's, while it is stopped
    bool ChildModesKept = false;
    bool KeySignals = true;
};

State S;
char AltStack[64 * 1024];

void WriteRaw(const char* data, std::size_t length) {
    while (length > 0) {
        const ssize_t n = write(S.Fd, data, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;  // a dead terminal takes nothing more
        }
        data += n;
        length -= static_cast<std::size_t>(n);
    }
}

void Wake() {
    if (S.WakeWrite < 0) return;
    const char b = 1;
    ssize_t ignored = write(S.WakeWrite, &b, 1);
    (void)ignored;
}

void Install(int signal, void (*handler)(int), int flags = SA_RESTART) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    sigaction(signal, &action, nullptr);
}

void OnBreak(int) {
    const int savedErrno = errno;
    S.BreakNoted = 1;
    Wake();
    errno = savedErrno;
}

void OnResize(int) {
    const int savedErrno = errno;
    S.ResizeNoted = 1;
    Wake();
    errno = savedErrno;
}

// tcsetpgrp from a background group would stop us with SIGTTOU.
void Foreground(pid_t group) {
    sigset_t ttou, old;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &old);
    tcsetpgrp(S.Fd, group);
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace

long long NowMs() {
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

namespace {

long long MsSince(const struct timespec& start) {
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
}

// The child's group gets `signal` and up to a second to end, then SIGKILL.
void EndChildGroup(int signal) {
    const pid_t group = S.ChildGroup;
    if (group <= 0) return;
    S.ChildGroup = 0;
    kill(-group, signal);
    kill(-group, SIGCONT);  // a stopped group would not see it
    struct timespec start {};
    clock_gettime(CLOCK_MONOTONIC, &start);
    int status = 0;
    while (waitpid(group, &status, WNOHANG) != group && MsSince(start) < 1000) {
        struct timespec tick {0, 10 * 1000000L};
        nanosleep(&tick, nullptr);
    }
    // What is left of the group (the child itself, or what it started) is killed.
    if (kill(-group, 0) == 0) {
        kill(-group, SIGKILL);
        while (waitpid(group, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

void OnEnd(int signal) {
    EndChildGroup(signal);
    HandBack();
    _exit(128 + signal);
}

// Any other signal that ends a process: the child asked to end, the terminal handed back,
// then the signal's own end (a core where it gives one; a crash is still a crash).
void OnFatal(int signal) {
    EndChildGroup(SIGTERM);
    HandBack();
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(signal, &dfl, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    _exit(128 + signal);
}

constexpr int FatalSignals[] = {SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGVTALRM, SIGPROF,
                                SIGXCPU, SIGXFSZ, SIGPOLL, SIGSYS, SIGTRAP};
constexpr int CrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Stopped as Ctrl-Z stops a program (in a group without job control nothing stops).
void StopHere() {
    Install(SIGTSTP, SIG_DFL, 0);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    raise(SIGTSTP);
}

// A stop (kill -TSTP) hands the terminal back for the user's shell and takes it again on
// continue. While a child runs, Ctrl-Z is the child's group's; a stop sent here stops
// that group, and the shell follows it through StopForChild.
void OnStop(int) {
    const int savedErrno = errno;
    if (S.ChildGroup > 0) {
        // The child's group stops first; the shell follows once it sees that.
        kill(-S.ChildGroup, SIGTSTP);
        errno = savedErrno;
        return;
    }
    const bool wasFull = S.FullScreen != 0, wasRaw = S.RawOn != 0;
    HandBack();
    StopHere();
    // Continued.
    Install(SIGTSTP, OnStop);
    if (wasRaw && S.Fd >= 0 && tcsetattr(S.Fd, TCSADRAIN, &S.Raw) == 0) S.RawOn = 1;
    if (wasFull) S.ContinueNoted = 1;
    Wake();
    errno = savedErrno;
}

// Continued, whether or not the stop went through OnStop (SIGSTOP cannot be caught, and
// the user's shell may have set its own modes meanwhile).
void OnContinue(int) {
    const int savedErrno = errno;
    if (S.RawOn && !S.Child && S.Fd >= 0) tcsetattr(S.Fd, TCSADRAIN, &S.Raw);
    S.ContinueNoted = 1;
    Wake();
    errno = savedErrno;
}

void AtExit() {
    if (S.Flush != nullptr) S.Flush();
    HandBack();
}

void Keep(char* target, std::size_t capacity, std::size_t& length, std::string_view bytes) {
    length = bytes.size() < capacity ? bytes.size() : capacity;
    std::memcpy(target, bytes.data(), length);
}

bool Take(volatile sig_atomic_t& flag) {
    if (!flag) return false;
    flag = 0;
    return true;
}

}  // namespace

bool Open() {
    if (S.Fd >= 0) return true;
    const int fd = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct termios saved {};
    if (tcgetattr(fd, &saved) != 0) {
        close(fd);
        return false;
    }
    S.Fd = fd;
    S.Saved = saved;
    S.Raw = saved;
    S.Raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON);
    S.Raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    S.Raw.c_cflag |= CS8;
    S.Raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
    if (S.KeySignals) S.Raw.c_lflag |= ISIG;
    S.Raw.c_cc[VMIN] = 1;
    S.Raw.c_cc[VTIME] = 0;

    int wake[2];
    if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) == 0) {
        S.WakeRead = wake[0];
        S.WakeWrite = wake[1];
    }
    std::atexit(AtExit);
    stack_t stack {};
    stack.ss_sp = AltStack;
    stack.ss_size = sizeof AltStack;
    sigaltstack(&stack, nullptr);
    Install(SIGTERM, OnEnd);
    Install(SIGHUP, OnEnd);
    Install(SIGWINCH, OnResize);
    Install(SIGTSTP, OnStop);
    Install(SIGCONT, OnContinue);
    for (int s : FatalSignals) Install(s, OnFatal);
    for (int s : CrashSignals) Install(s, OnFatal, SA_ONSTACK | SA_RESETHAND);
    return true;
}

bool IsOpen() { return S.Fd >= 0; }

int Fd() { return S.Fd; }

void Write(std::string_view bytes) {
    if (S.Fd >= 0) WriteRaw(bytes.data(), bytes.size());
}

void RawMode(bool on) {
    if (S.Fd < 0) return;
    S.WantRaw = on ? 1 : 0;
    if (S.Child) return;
    if (on) {
        if (tcsetattr(S.Fd, TCSADRAIN, &S.Raw) == 0) S.RawOn = 1;
    } else if (S.RawOn) {
        S.RawOn = 0;
        tcsetattr(S.Fd, TCSADRAIN, &S.Saved);
    }
}

bool IsRaw() { return S.RawOn != 0; }

void KeyboardSignals(bool on) {
    S.KeySignals = on;
    if (on) {
        S.Raw.c_lflag |= ISIG;
    } else {
        S.Raw.c_lflag &= ~static_cast<tcflag_t>(ISIG);
    }
    if (S.Fd >= 0 && S.RawOn) tcsetattr(S.Fd, TCSADRAIN, &S.Raw);
}

void SetLeaveFullScreen(std::string_view bytes) { Keep(S.Leave, sizeof S.Leave, S.LeaveLength, bytes); }

void SetDefaultColours(std::string_view bytes) { Keep(S.Default, sizeof S.Default, S.DefaultLength, bytes); }

void MarkFullScreen(bool on) {
    S.FullScreen = on ? 1 : 0;
    if (on) S.ColoursChanged = 0;
}

bool FullScreenMarked() { return S.FullScreen != 0; }

void MarkColoursChanged(bool on) { S.ColoursChanged = on ? 1 : 0; }

void MarkTone(bool sounding) { S.Tone = sounding ? 1 : 0; }

void AtExitBeforeHandBack(void (*flush)()) { S.Flush = flush; }

void HandBack() {
    const int savedErrno = errno;
    if (S.Fd >= 0 && S.ForegroundGiven) {
        S.ForegroundGiven = 0;
        Foreground(getpgrp());
    }
    if (S.Fd >= 0) {
        if (S.Tone) {
            ioctl(S.Fd, KIOCSOUND, 0);
            S.Tone = 0;
        }
        if (S.FullScreen) {
            S.FullScreen = 0;
            S.ColoursChanged = 0;
            WriteRaw(S.Leave, S.LeaveLength);
        } else if (S.ColoursChanged) {
            S.ColoursChanged = 0;
            WriteRaw(S.Default, S.DefaultLength);
        }
        // A child may have left modes of its own.
        if (S.RawOn || S.Child) {
            S.RawOn = 0;
            tcsetattr(S.Fd, TCSAFLUSH, &S.Saved);
        }
    }
    errno = savedErrno;
}

void Exit(int exitCode) {
    if (S.Flush != nullptr) S.Flush();
    HandBack();
    _exit(exitCode);
}

bool TakeContinued() { return Take(S.ContinueNoted); }

bool TakeResized() { return Take(S.ResizeNoted); }

bool TakeBreak() { return Take(S.BreakNoted); }

int WakeFd() { return S.WakeRead; }

void Wakened() {
    char sink[64];
    while (S.WakeRead >= 0 && read(S.WakeRead, sink, sizeof sink) > 0) {
    }
}

void WatchBreak(bool on) {
    S.Watched = on ? 1 : 0;
    if (!S.Child) Install(SIGINT, on ? OnBreak : SIG_DFL);
}

void EndOnInterrupt() { Install(SIGINT, OnEnd); }

void HandOverToChild() {
    if (S.Fd < 0 || S.Child) return;
    S.Child = 1;
    if (S.RawOn) {
        S.RawOn = 0;
        tcsetattr(S.Fd, TCSADRAIN, &S.Saved);
    }
    Install(SIGINT, SIG_IGN);
}

void TakeBackFromChild() {
    if (S.Fd < 0 || !S.Child) return;
    S.Child = 0;
    if (S.WantRaw && tcsetattr(S.Fd, TCSADRAIN, &S.Raw) == 0) S.RawOn = 1;
    Install(SIGINT, S.Watched ? OnBreak : SIG_DFL);
}

bool ChildRunning() { return S.Child != 0; }

int ForegroundFd() { return S.Fd >= 0 && tcgetpgrp(S.Fd) == getpgrp() ? S.Fd : -1; }

void ChildStarted(pid_t group, bool foreground) {
    S.ChildGroup = group;
    if (foreground && S.Fd >= 0) {
        Foreground(group);
        S.ForegroundGiven = 1;
    }
}

void ChildEnded() {
    S.ChildGroup = 0;
    if (S.ForegroundGiven) {
        S.ForegroundGiven = 0;
        Foreground(getpgrp());
    }
}

void StopForChild() {
    if (S.Fd < 0) return;
    const bool full = S.FullScreen != 0;
    S.ChildModesKept = S.ForegroundGiven && tcgetattr(S.Fd, &S.ChildModes) == 0;
    HandBack();
    StopHere();
    Install(SIGTSTP, OnStop);
    if (full) S.ContinueNoted = 1;
}

void ContinueChild() {
    const pid_t group = S.ChildGroup;
    if (S.Fd < 0 || group <= 0) return;
    if (S.ChildModesKept) tcsetattr(S.Fd, TCSADRAIN, &S.ChildModes);
    S.ChildModesKept = false;
    ChildStarted(group, ForegroundFd() >= 0);
    kill(-group, SIGCONT);
}

}  // namespace posix::tty

#include "platform/tty/ending_signals.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>

namespace posix::ending {

namespace {

constexpr int Places = 8;
std::atomic<CleanUp> CleanUps[Places];

std::atomic<bool> Caught{false};
std::atomic<bool> InterruptEnds{false};  // SIGINT ends as SIGTERM does
std::atomic<bool> FileSizeIgnored{false};
char AltStack[64 * 1024];

constexpr int FatalSignals[] = {SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGVTALRM,
                                SIGPROF, SIGXCPU, SIGXFSZ, SIGPOLL, SIGSYS,  SIGTRAP};
constexpr int CrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// Those a Held keeps waiting: the crashes come from the code that runs and cannot wait.
constexpr int HeldSignals[] = {SIGTERM, SIGHUP,  SIGINT,    SIGQUIT, SIGUSR1, SIGUSR2,
                               SIGALRM, SIGPIPE, SIGVTALRM, SIGPROF, SIGXCPU, SIGPOLL};

void RunCleanUps(int signal) {
    for (std::atomic<CleanUp>& place : CleanUps)
        if (CleanUp cleanUp = place.load()) cleanUp(signal);
}

void OnEnd(int signal) {
    RunCleanUps(signal);
    _exit(128 + signal);
}

// The signal's own end after the clean-ups: a core where it gives one; a crash is still a
// crash.
void OnFatal(int signal) {
    RunCleanUps(signal);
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

void Install(int signal, void (*handler)(int), int flags = SA_RESTART) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    sigaction(signal, &action, nullptr);
}

void (*InterruptHandler())(int) { return InterruptEnds ? OnEnd : OnFatal; }

}  // namespace

bool Add(CleanUp cleanUp) {
    Catch();
    for (std::atomic<CleanUp>& place : CleanUps)
        if (place.load() == cleanUp) return false;
    for (std::atomic<CleanUp>& place : CleanUps) {
        CleanUp empty = nullptr;
        if (place.compare_exchange_strong(empty, cleanUp)) return true;
    }
    return false;
}

void Remove(CleanUp cleanUp) {
    for (std::atomic<CleanUp>& place : CleanUps) {
        CleanUp mine = cleanUp;
        place.compare_exchange_strong(mine, nullptr);
    }
}

void Catch() {
    if (Caught.exchange(true)) return;
    stack_t stack{};
    stack.ss_sp = AltStack;
    stack.ss_size = sizeof AltStack;
    sigaltstack(&stack, nullptr);
    Install(SIGTERM, OnEnd);
    Install(SIGHUP, OnEnd);
    struct sigaction interrupt {};
    if (sigaction(SIGINT, nullptr, &interrupt) == 0 && interrupt.sa_handler == SIG_DFL)
        Install(SIGINT, InterruptHandler());
    for (int s : FatalSignals)
        if (s != SIGXFSZ || !FileSizeIgnored) Install(s, OnFatal);
    for (int s : CrashSignals) Install(s, OnFatal, SA_ONSTACK | SA_RESETHAND);
}

void DefaultInterrupt() {
    if (Caught)
        Install(SIGINT, InterruptHandler());
    else
        Install(SIGINT, SIG_DFL);
}

void EndOnInterrupt() {
    InterruptEnds = true;
    Install(SIGINT, OnEnd);
}

void IgnoreFileSizeLimit() {
    FileSizeIgnored = true;
    Install(SIGXFSZ, SIG_IGN);
}

void KeepOffThisThread() {
    sigset_t ends;
    sigemptyset(&ends);
    for (int s : HeldSignals) sigaddset(&ends, s);
    pthread_sigmask(SIG_BLOCK, &ends, nullptr);
}

Held::Held() {
    sigset_t ends;
    sigemptyset(&ends);
    for (int s : HeldSignals) sigaddset(&ends, s);
    pthread_sigmask(SIG_BLOCK, &ends, &Was);
}

Held::~Held() { pthread_sigmask(SIG_SETMASK, &Was, nullptr); }

}  // namespace posix::ending

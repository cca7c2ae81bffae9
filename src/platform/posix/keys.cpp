#include "platform/posix/keys.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "platform/posix/tty.h"

namespace posix {

namespace {

long long NowMs() {
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

int EscDelayFrom(const char* value) {
    if (value == nullptr || *value == '\0') return DefaultEscDelay;
    int ms = 0;
    for (const char* p = value; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return DefaultEscDelay;
        ms = ms * 10 + (*p - '0');
        if (ms > 10000) return DefaultEscDelay;
    }
    return ms;
}

PosixKeyboard::PosixKeyboard(std::function<void()> beforeBlock)
    : BeforeBlock(std::move(beforeBlock)), EscDelayMs(EscDelayFrom(std::getenv("ESCDELAY"))) {}

bool PosixKeyboard::OwnsInput() const { return tty::IsOpen() && !tty::ChildRunning(); }

void PosixKeyboard::Drain() {
    if (tty::TakeBreak()) BreakSeen = true;
    const bool owns = OwnsInput();
    for (;;) {
        struct pollfd p[2] = {{owns ? tty::Fd() : -1, POLLIN, 0}, {tty::WakeFd(), POLLIN, 0}};
        if (poll(p, 2, 0) <= 0) break;
        if (p[1].revents & POLLIN) tty::Wakened();
        if ((p[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) break;
        std::uint8_t bytes[256];
        const ssize_t n = read(tty::Fd(), bytes, sizeof bytes);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // The terminal is gone (a hang-up without the signal): end as SIGHUP does.
        if (n <= 0) tty::Exit(128 + SIGHUP);
        Decoder.Feed(bytes, static_cast<std::size_t>(n));
        LastInputAt = NowMs();
        if (static_cast<std::size_t>(n) < sizeof bytes) break;
    }
    if (Decoder.TakeBreak()) BreakSeen = true;
    if (Decoder.TakeEscSeen()) EscArrived = true;
}

void PosixKeyboard::ExpireIfQuiet() {
    if (Decoder.Incomplete() && NowMs() - LastInputAt >= EscDelayMs) Decoder.Expire();
}

void PosixKeyboard::Block(int milliseconds) {
    struct pollfd p[2] = {{OwnsInput() ? tty::Fd() : -1, POLLIN, 0}, {tty::WakeFd(), POLLIN, 0}};
    if (Decoder.Incomplete()) {
        long long left = LastInputAt + EscDelayMs - NowMs();
        if (left < 1) left = 1;
        if (milliseconds < 0 || left < milliseconds) milliseconds = static_cast<int>(left);
    }
    poll(p, 2, milliseconds);
}

bool PosixKeyboard::KeyWaiting() {
    Drain();
    ExpireIfQuiet();
    return Decoder.KeyReady();
}

bool PosixKeyboard::WaitForKey(int milliseconds) {
    const long long deadline = NowMs() + (milliseconds > 0 ? milliseconds : 0);
    const bool breakBefore = BreakSeen;
    for (;;) {
        Drain();
        ExpireIfQuiet();
        if (Decoder.KeyReady()) return true;
        // A new break cuts the wait short: the shell's next write acts on it.
        if (BreakSeen && !breakBefore) return false;
        const long long now = NowMs();
        if (now >= deadline) return false;
        if (BeforeBlock) BeforeBlock();
        Block(static_cast<int>(deadline - now));
    }
}

std::uint8_t PosixKeyboard::ReadKey() {
    const bool breakBefore = BreakSeen;
    for (;;) {
        Drain();
        ExpireIfQuiet();
        if (Decoder.KeyReady()) return Decoder.TakeKey();
        // The read must end for the shell to see the break; Ctrl-C's own byte does no harm.
        if (BreakSeen && !breakBefore) return 3;
        if (BeforeBlock) BeforeBlock();
        Block(-1);
    }
}

void PosixKeyboard::DiscardKeys() {
    Decoder.Reset();
    if (OwnsInput() && tty::IsRaw()) tcflush(tty::Fd(), TCIFLUSH);
}

bool PosixKeyboard::TakeEscArrived() {
    Drain();
    const bool arrived = EscArrived;
    EscArrived = false;
    return arrived;
}

void PosixKeyboard::Watch() { tty::WatchBreak(true); }

bool PosixKeyboard::BreakPending() {
    // Before full-screen the keyboard is cooked and Ctrl-C arrives as SIGINT.
    if (tty::IsRaw()) {
        const long long now = NowMs();
        if (now != LastBreakLook) {
            LastBreakLook = now;
            Drain();
        }
    } else if (tty::TakeBreak()) {
        BreakSeen = true;
    }
    return BreakSeen;
}

void PosixKeyboard::Terminate(int exitCode) { tty::Exit(exitCode); }

}  // namespace posix

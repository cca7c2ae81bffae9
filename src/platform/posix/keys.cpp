#include "platform/posix/keys.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/posix/tty.h"

namespace posix {

namespace {

constexpr long long BreakLookMs = 10;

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

void PosixKeyboard::ReadTerminal() {
    if (tty::TakeBreak()) BreakSeen = true;
    const bool owns = OwnsInput();
    while (Backlog.size() < BacklogLimit) {
        struct pollfd p[2] = {{owns ? tty::Fd() : -1, POLLIN, 0}, {tty::WakeFd(), POLLIN, 0}};
        if (poll(p, 2, 0) <= 0) break;
        if (p[1].revents & POLLIN) tty::Wakened();
        if ((p[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) break;
        char bytes[512];
        const std::size_t room = BacklogLimit - Backlog.size();
        const ssize_t n = read(tty::Fd(), bytes, room < sizeof bytes ? room : sizeof bytes);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // The terminal is gone (a hang-up without the signal): end as SIGHUP does.
        if (n <= 0) tty::Exit(128 + SIGHUP);
        Backlog.append(bytes, static_cast<std::size_t>(n));
        if (std::memchr(bytes, 0x1B, static_cast<std::size_t>(n)) != nullptr) EscArrived = true;
        LastInputAt = tty::NowMs();
    }
    // Ctrl-C is out of band: seen at once, however much waits before it.
    const std::size_t before = Backlog.size();
    std::erase(Backlog, '\x03');
    if (Backlog.size() != before) BreakSeen = true;
}

void PosixKeyboard::Feed(bool dropSurplus) {
    std::size_t used = 0;
    while (used < Backlog.size() && (dropSurplus || Decoder.KeysReady() < KeyDecoder::Capacity))
        Decoder.Feed(static_cast<std::uint8_t>(Backlog[used++]));
    Backlog.erase(0, used);
    if (Decoder.TakeBreak()) BreakSeen = true;
}

void PosixKeyboard::Drain() {
    ReadTerminal();
    Feed(false);
}

void PosixKeyboard::Pause(unsigned milliseconds) {
    const long long deadline = tty::NowMs() + milliseconds;
    for (;;) {
        ReadTerminal();
        Feed(true);
        const long long left = deadline - tty::NowMs();
        if (left <= 0) return;
        struct pollfd p[2] = {{OwnsInput() && Backlog.size() < BacklogLimit ? tty::Fd() : -1, POLLIN, 0},
                              {tty::WakeFd(), POLLIN, 0}};
        poll(p, 2, static_cast<int>(left));
    }
}

void PosixKeyboard::ExpireIfQuiet() {
    // Bytes waiting in the backlog are what follows: the input has not gone quiet.
    if (Decoder.Incomplete() && Backlog.empty() && tty::NowMs() - LastInputAt >= EscDelayMs) Decoder.Expire();
}

void PosixKeyboard::Block(int milliseconds) {
    struct pollfd p[2] = {{OwnsInput() ? tty::Fd() : -1, POLLIN, 0}, {tty::WakeFd(), POLLIN, 0}};
    if (Decoder.Incomplete()) {
        long long left = LastInputAt + EscDelayMs - tty::NowMs();
        if (left < 1) left = 1;
        if (milliseconds < 0 || left < milliseconds) milliseconds = static_cast<int>(left);
    }
    poll(p, 2, milliseconds);
}

bool PosixKeyboard::KeyWaiting() {
    // Asked after each row drawn: the terminal is looked at once a millisecond at most.
    const long long now = tty::NowMs();
    if (now != LastKeyLook) {
        LastKeyLook = now;
        Drain();
    }
    ExpireIfQuiet();
    return Decoder.KeyReady();
}

bool PosixKeyboard::WaitForKey(int milliseconds) {
    const long long deadline = tty::NowMs() + (milliseconds > 0 ? milliseconds : 0);
    const bool breakBefore = BreakSeen;
    for (;;) {
        Drain();
        ExpireIfQuiet();
        if (Decoder.KeyReady()) return true;
        // A new break cuts the wait short: the shell's next write acts on it.
        if (BreakSeen && !breakBefore) return false;
        const long long now = tty::NowMs();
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
    Backlog.clear();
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
        // The shell asks at every write: looking at the terminal each time would be a
        // system call a line, and a break a few milliseconds late is still at once.
        const long long now = tty::NowMs();
        if (LastBreakLook < 0 || now - LastBreakLook >= BreakLookMs) {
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

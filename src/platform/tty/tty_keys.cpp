#include "platform/tty/tty_keys.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "platform/tty/tty.h"

namespace posix {

namespace {

constexpr long long BreakLookMs = 10;

}  // namespace

TtyKeys::TtyKeys(std::function<void()> beforeBlock)
    : BeforeBlock(std::move(beforeBlock)), Queue(vt::EscDelayFrom(std::getenv("ESCDELAY"))) {}

bool TtyKeys::OwnsInput() const { return tty::IsOpen() && !tty::ChildRunning(); }

bool TtyKeys::ReadTerminal() {
    if (tty::TakeBreak()) BreakSeen = true;
    const bool owns = OwnsInput();
    while (Queue.Room() > 0) {
        struct pollfd p[2] = {{owns ? tty::Fd() : -1, POLLIN, 0}, {tty::WakeFd(), POLLIN, 0}};
        if (poll(p, 2, 0) <= 0) break;
        if (p[1].revents & POLLIN) tty::Wakened();
        if ((p[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) break;
        char bytes[512];
        const std::size_t room = Queue.Room();
        const ssize_t n = read(tty::Fd(), bytes, room < sizeof bytes ? room : sizeof bytes);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // The terminal is gone (a hang-up without the signal): end as SIGHUP does.
        if (n <= 0) tty::Exit(128 + SIGHUP);
        Queue.Arrived(bytes, static_cast<std::size_t>(n), tty::NowMs());
    }
    if (Queue.TakeBreak()) BreakSeen = true;
    return owns && Queue.Room() == 0;
}

void TtyKeys::Drain() {
    ReadTerminal();
    Queue.Decode(false);
    if (Queue.TakeBreak()) BreakSeen = true;
}

void TtyKeys::Service() {
    // The backlog is emptied as often as it fills, so that all the terminal holds is seen.
    bool more = true;
    while (more) {
        more = ReadTerminal();
        Queue.Decode(true);
    }
    if (Queue.TakeBreak()) BreakSeen = true;
}

void TtyKeys::Pause(unsigned milliseconds) {
    const long long deadline = tty::NowMs() + milliseconds;
    for (;;) {
        Service();
        const long long left = deadline - tty::NowMs();
        if (left <= 0) return;
        struct pollfd p[2] = {{OwnsInput() ? tty::Fd() : -1, POLLIN, 0}, {tty::WakeFd(), POLLIN, 0}};
        poll(p, 2, static_cast<int>(left));
    }
}

void TtyKeys::Block(int milliseconds) {
    struct pollfd p[2] = {{OwnsInput() ? tty::Fd() : -1, POLLIN, 0}, {tty::WakeFd(), POLLIN, 0}};
    const int settle = Queue.MsUntilSettled(tty::NowMs());
    if (settle >= 0 && (milliseconds < 0 || settle < milliseconds)) milliseconds = settle;
    poll(p, 2, milliseconds);
}

bool TtyKeys::KeyWaiting() {
    Queue.ReaderWaits();
    // Asked after each row drawn: the terminal is looked at once a millisecond at most.
    const long long now = tty::NowMs();
    if (now != LastKeyLook) {
        LastKeyLook = now;
        Drain();
    }
    Queue.ExpireIfQuiet(tty::NowMs());
    return Queue.KeyReady();
}

bool TtyKeys::WaitForKey(int milliseconds) {
    Queue.ReaderWaits();
    const long long deadline = tty::NowMs() + (milliseconds > 0 ? milliseconds : 0);
    const bool breakBefore = BreakSeen;
    for (;;) {
        Drain();
        Queue.ExpireIfQuiet(tty::NowMs());
        if (Queue.KeyReady()) return true;
        // A new break cuts the wait short: the shell's next write acts on it.
        if (BreakSeen && !breakBefore) return false;
        const long long now = tty::NowMs();
        if (now >= deadline) return false;
        if (BeforeBlock) BeforeBlock();
        Block(static_cast<int>(deadline - now));
    }
}

std::uint8_t TtyKeys::ReadKey() {
    Queue.ReaderWaits();
    const bool breakBefore = BreakSeen;
    for (;;) {
        Drain();
        Queue.ExpireIfQuiet(tty::NowMs());
        if (Queue.KeyReady()) return Queue.TakeKey();
        // The read must end for the shell to see the break; Ctrl-C's own byte does no harm.
        if (BreakSeen && !breakBefore) return 3;
        if (BeforeBlock) BeforeBlock();
        Block(-1);
    }
}

void TtyKeys::DiscardKeys() {
    Queue.Discard();
    if (OwnsInput() && tty::IsRaw()) tcflush(tty::Fd(), TCIFLUSH);
}

int TtyKeys::MsUntilSettled() const { return Queue.MsUntilSettled(tty::NowMs()); }

bool TtyKeys::TakeEscArrived() {
    Drain();
    return Queue.TakeEscArrived();
}

std::string TtyKeys::TakeAllKeys() {
    std::string keys;
    bool more = true;
    while (more) {
        more = ReadTerminal();
        keys += Queue.TakeAllKeys(more);
    }
    return keys;
}

bool TtyKeys::BreakPending() {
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

}  // namespace posix

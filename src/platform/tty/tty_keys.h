// The controlling terminal's keys: bytes read from tty::Fd() into a key queue
// (key_queue.h), Ctrl-Break from Ctrl-C or SIGINT, waits that wake on the terminal and on
// tty's signals. Usable by any program that owns the terminal through tty (the shell's
// keyboard, a player).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/vt/key_queue.h"

namespace posix {

class TtyKeys {
public:
    // beforeBlock runs whenever a wait is about to block (the shell shows its page
    // there). Reads ESCDELAY once.
    explicit TtyKeys(std::function<void()> beforeBlock = {});

    bool KeyWaiting();
    bool WaitForKey(int milliseconds);
    std::uint8_t ReadKey();
    void DiscardKeys();
    // Looks at the keyboard at most every few milliseconds, so that asking before every
    // text write stays cheap. Once seen, a break stays pending.
    bool BreakPending();

    // Waits the time, taking keys in meanwhile; those with no room are dropped.
    void Pause(unsigned milliseconds);
    // Takes in everything the terminal holds now, as the PC's keyboard interrupt did:
    // keys with no room are dropped, an Esc and a Ctrl-C never.
    void Service();

    // Reads whatever waits without blocking; true when an Esc byte came from the terminal
    // since the last call, however many keys wait before it (a player silences its sound
    // then, before the Esc is told from the start of a sequence).
    bool TakeEscArrived();
    int EscDelay() const { return Queue.EscDelay(); }
    // Milliseconds until an Esc or a partial sequence is settled (at least 1); -1 when
    // nothing waits to be told apart.
    int MsUntilSettled() const;

    // Every key that waits, read from the terminal first, as PC key bytes (a byte, or 0
    // and a scan code): for a program that is started next. The reader never sees them.
    std::string TakeAllKeys();
    // PC key bytes (from TakeAllKeys, through a parent) read before the terminal's.
    void HandIn(std::string_view pcKeys) { Queue.HandIn(pcKeys); }

private:
    void Drain();
    // True when it stopped for want of room, with more perhaps still to read.
    bool ReadTerminal();
    void Block(int milliseconds);
    bool OwnsInput() const;

    std::function<void()> BeforeBlock;
    vt::KeyQueue Queue;
    bool BreakSeen = false;
    long long LastBreakLook = -1;
    long long LastKeyLook = -1;
};

}  // namespace posix

// The terminal's keyboard: bytes read from the controlling terminal, decoded to the key
// bytes the shell reads (key_decoder.h), and Ctrl-Break from Ctrl-C or SIGINT.
// Usable without the shell: a player reads its keys through the same object.
//
// At most KeyDecoder::Capacity keys wait, as in the PC's keyboard buffer. Bytes that a
// terminal delivers faster than any keyboard types (a paste, a burst) are taken in as
// the shell reads, as if still being typed; while the shell sits in a Pause (the
// speaker's waits) the keyboard is serviced as the PC's keyboard interrupt did, and keys
// beyond the capacity are dropped.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/platform.h"
#include "platform/posix/key_decoder.h"

namespace posix {

// The time after which an Esc with nothing following is a lone Esc: ESCDELAY
// milliseconds when that is set to a number from 0 to 10000, else DefaultEscDelay.
constexpr int DefaultEscDelay = 100;
int EscDelayFrom(const char* value);

class PosixKeyboard final : public platform::Keyboard, public platform::BreakWatch {
public:
    // Reads tty::Fd(); beforeBlock runs whenever a wait is about to block (the
    // shell shows its page there). Reads ESCDELAY once.
    explicit PosixKeyboard(std::function<void()> beforeBlock = {});

    bool KeyWaiting() override;
    bool WaitForKey(int milliseconds) override;
    std::uint8_t ReadKey() override;
    void DiscardKeys() override;

    void Watch() override;
    // Looks at the keyboard at most once a millisecond, so that asking before every
    // text write stays cheap.
    bool BreakPending() override;
    [[noreturn]] void Terminate(int exitCode) override;

    // Waits the time, taking keys in meanwhile; those with no room are dropped.
    void Pause(unsigned milliseconds);

    // Reads whatever waits without blocking; true when an Esc byte came from the terminal
    // since the last call, however many keys wait before it (a player silences its sound
    // then, before the Esc is told from the start of a sequence).
    bool TakeEscArrived();
    int EscDelay() const { return EscDelayMs; }

private:
    void Drain();
    void ReadTerminal();
    void Feed(bool dropSurplus);
    void ExpireIfQuiet();
    void Block(int milliseconds);
    bool OwnsInput() const;

    std::function<void()> BeforeBlock;
    KeyDecoder Decoder;
    // Read from the terminal, not yet decoded; bounded, the rest waits in the terminal.
    static constexpr std::size_t BacklogLimit = 4096;
    std::string Backlog;
    int EscDelayMs = DefaultEscDelay;
    long long LastInputAt = 0;
    bool BreakSeen = false;
    bool EscArrived = false;
    long long LastBreakLook = -1;
    long long LastKeyLook = -1;
};

}  // namespace posix

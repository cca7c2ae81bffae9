// The shell's keyboard and break watch over the terminal's keys (tty_keys.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/platform.h"
#include "platform/tty/tty_keys.h"

namespace posix {

class PosixKeyboard final : public platform::Keyboard, public platform::BreakWatch {
public:
    // beforeBlock runs whenever a wait is about to block (the shell shows its page there).
    explicit PosixKeyboard(std::function<void()> beforeBlock = {}) : Keys(std::move(beforeBlock)) {}

    bool KeyWaiting() override { return Keys.KeyWaiting(); }
    bool WaitForKey(int milliseconds) override { return Keys.WaitForKey(milliseconds); }
    std::uint8_t ReadKey() override { return Keys.ReadKey(); }
    void DiscardKeys() override { Keys.DiscardKeys(); }

    void Watch() override;
    bool BreakPending() override { return Keys.BreakPending(); }
    [[noreturn]] void Terminate(int exitCode) override;

    // Waits the time, taking keys in meanwhile; those with no room are dropped.
    void Pause(unsigned milliseconds) { Keys.Pause(milliseconds); }
    // The keys the shell has not acted on, for the program it starts (TtyKeys::TakeAllKeys).
    std::string TakeAllKeys() { return Keys.TakeAllKeys(); }
    // PC key bytes read before the terminal's (TtyKeys::HandIn).
    void HandIn(std::string_view pcKeys) { Keys.HandIn(pcKeys); }

private:
    TtyKeys Keys;
};

}  // namespace posix

// The speaker: the console's own tone where the terminal is the Linux console and
// allows it (KIOCSOUND), else the terminal's bell.
#pragma once

#include "platform/platform.h"

namespace posix {

class PosixDisplay;
class PosixKeyboard;

class PosixSpeaker final : public platform::Speaker {
public:
    // Rings through the display and waits through the keyboard's Pause (the keyboard
    // is serviced meanwhile); looks once, at the first tone, whether tty::Fd() can sound it.
    PosixSpeaker(PosixDisplay& display, PosixKeyboard& keys);

    // Without the console tone one bell stands for a run of tones: a tone rings only
    // when no bell rang in the last BellGapMilliseconds.
    static constexpr int BellGapMilliseconds = 150;
    void StartTone(unsigned hertz) override;
    void StopTone() override;
    void Delay(unsigned milliseconds) override;

private:
    PosixDisplay& Display;
    PosixKeyboard& Keys;
    bool ConsoleSound = false;
    bool ConsoleLooked = false;
    long long LastRingAt = -1000000;
};

}  // namespace posix

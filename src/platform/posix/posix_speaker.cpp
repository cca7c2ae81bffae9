#include "platform/posix/posix_speaker.h"

#include <linux/kd.h>
#include <sys/ioctl.h>
#include <time.h>

#include "platform/posix/posix_display.h"
#include "platform/posix/posix_keyboard.h"
#include "platform/tty/tty.h"

namespace posix {

PosixSpeaker::PosixSpeaker(PosixDisplay& display, PosixKeyboard& keys) : Display(display), Keys(keys) {}

void PosixSpeaker::StartTone(unsigned hertz) {
    if (!tty::IsOpen()) return;
    if (!ConsoleLooked) {
        ConsoleLooked = true;
        ConsoleSound = ioctl(tty::Fd(), KIOCSOUND, 0) == 0;
    }
    if (ConsoleSound) {
        unsigned divisor = hertz == 0 ? 0 : 1193180u / hertz;
        if (divisor > 65535) divisor = 65535;
        tty::MarkTone(true);
        ioctl(tty::Fd(), KIOCSOUND, static_cast<unsigned long>(divisor));
        return;
    }
    const long long now = tty::NowMs();
    if (now - LastRingAt < BellGapMilliseconds) return;
    LastRingAt = now;
    Display.Bell();
}

void PosixSpeaker::StopTone() {
    if (tty::IsOpen() && ConsoleSound) {
        ioctl(tty::Fd(), KIOCSOUND, 0UL);
        tty::MarkTone(false);
    }
}

void PosixSpeaker::Delay(unsigned milliseconds) { Keys.Pause(milliseconds); }

}  // namespace posix

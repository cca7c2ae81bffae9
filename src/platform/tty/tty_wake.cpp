// The wake pipe: readable after any signal tty notes, so that a poll on the terminal wakes.
#include <fcntl.h>
#include <unistd.h>

#include "platform/tty/tty.h"
#include "platform/tty/tty_parts.h"

namespace posix::tty {

namespace {

int WakeRead = -1, WakeWrite = -1;

}  // namespace

namespace parts {

void OpenWakePipe() {
    int wake[2];
    if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) == 0) {
        WakeRead = wake[0];
        WakeWrite = wake[1];
    }
}

void Wake() {
    if (WakeWrite < 0) return;
    const char b = 1;
    ssize_t ignored = write(WakeWrite, &b, 1);
    (void)ignored;
}

}  // namespace parts

int WakeFd() { return WakeRead; }

void Wakened() {
    char sink[64];
    while (WakeRead >= 0 && read(WakeRead, sink, sizeof sink) > 0) {}
}

}  // namespace posix::tty

// The terminal and its settings: opened once, raw mode and the settings found.
#include "platform/tty/tty.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/tty/tty_parts.h"

namespace posix::tty {

namespace parts {

TerminalRecord Terminal;

void WriteAll(const char* data, std::size_t length) {
    while (length > 0) {
        const ssize_t n = write(Terminal.Fd, data, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;  // a dead terminal takes nothing more
        }
        data += n;
        length -= static_cast<std::size_t>(n);
    }
}

}  // namespace parts

using parts::Terminal;

long long NowMs() {
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool Open() {
    if (Terminal.Fd >= 0) return true;
    const int fd = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct termios saved {};
    if (tcgetattr(fd, &saved) != 0) {
        close(fd);
        return false;
    }
    Terminal.Fd = fd;
    Terminal.Saved = saved;
    Terminal.Raw = saved;
    Terminal.Raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON);
    Terminal.Raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    Terminal.Raw.c_cflag |= CS8;
    Terminal.Raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
    if (Terminal.KeySignals) Terminal.Raw.c_lflag |= ISIG;
    Terminal.Raw.c_cc[VMIN] = 1;
    Terminal.Raw.c_cc[VTIME] = 0;
    parts::OpenWakePipe();
    parts::InstallSignalHandlers();
    return true;
}

bool IsOpen() { return Terminal.Fd >= 0; }

int Fd() { return Terminal.Fd; }

void Write(std::string_view bytes) {
    if (Terminal.Fd >= 0) parts::WriteAll(bytes.data(), bytes.size());
}

void RawMode(bool on) {
    if (Terminal.Fd < 0) return;
    Terminal.WantRaw = on ? 1 : 0;
    if (parts::Child.HasTerminal) return;
    if (on) {
        if (tcsetattr(Terminal.Fd, TCSADRAIN, &Terminal.Raw) == 0) Terminal.RawOn = 1;
    } else if (Terminal.RawOn) {
        Terminal.RawOn = 0;
        tcsetattr(Terminal.Fd, TCSADRAIN, &Terminal.Saved);
    }
}

bool IsRaw() { return Terminal.RawOn != 0; }

void KeyboardSignals(bool on) {
    Terminal.KeySignals = on;
    if (on) {
        Terminal.Raw.c_lflag |= ISIG;
    } else {
        Terminal.Raw.c_lflag &= ~static_cast<tcflag_t>(ISIG);
    }
    if (Terminal.Fd >= 0 && Terminal.RawOn) tcsetattr(Terminal.Fd, TCSADRAIN, &Terminal.Raw);
}

}  // namespace posix::tty

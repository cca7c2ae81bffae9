#include "platform/tty/console_screen.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>

namespace posix::console {

namespace {

// Rows and columns, the cursor's column and row, then a character and an attribute byte
// per cell; a console of up to 64K cells.
constexpr std::size_t HeaderBytes = 4;
constexpr std::size_t MaxBytes = HeaderBytes + 2 * 65536;

struct Kept {
    int Fd = -1;
    std::size_t Size = 0;
    unsigned char Bytes[MaxBytes];
};
Kept Screen;

bool AllDigits(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

std::string ScreenDevicePath(const std::string& terminal, const std::string& devices) {
    const std::string prefix = "/dev/tty";
    if (terminal.compare(0, prefix.size(), prefix) != 0) return {};
    const std::string number = terminal.substr(prefix.size());
    // tty0 is whichever console is in front: no screen of its own.
    if (!AllDigits(number) || number[0] == '0') return {};
    return devices + "/vcsa" + number;
}

bool Save(const std::string& devicePath) {
    if (devicePath.empty()) return false;
    const int fd = open(devicePath.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    std::size_t size = 0;
    while (size < MaxBytes) {
        const ssize_t n = pread(fd, Screen.Bytes + size, MaxBytes - size, static_cast<off_t>(size));
        if (n <= 0) break;
        size += static_cast<std::size_t>(n);
    }
    const std::size_t cells = size >= HeaderBytes ? std::size_t(Screen.Bytes[0]) * Screen.Bytes[1] : 0;
    if (cells == 0 || size < HeaderBytes + 2 * cells) {
        close(fd);
        return false;
    }
    if (Screen.Fd >= 0) close(Screen.Fd);
    Screen.Fd = fd;
    Screen.Size = HeaderBytes + 2 * cells;
    return true;
}

void Restore() {
    if (Screen.Fd < 0) return;
    for (std::size_t done = 0; done < Screen.Size;) {
        const ssize_t n = pwrite(Screen.Fd, Screen.Bytes + done, Screen.Size - done, static_cast<off_t>(done));
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

bool Saved() { return Screen.Fd >= 0; }

}  // namespace posix::console

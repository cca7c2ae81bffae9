// The Linux console has no alternate screen: the user's screen is kept through the console's
// screen device (/dev/vcsaN: the cells and the cursor), read at start and written back at
// every way out, where the user may read and write it (root, or the tty group). Elsewhere,
// or without that right, the screen is cleared at the end as on any terminal without an
// alternate screen.
#pragma once

#include <string>

namespace posix::console {

// The screen device of a virtual console's terminal ("/dev/tty3" -> "/dev/vcsa3"), under
// devices ("/dev"); empty for every other terminal (a pseudo-terminal, a serial line).
std::string ScreenDevicePath(const std::string& terminal, const std::string& devices = "/dev");

// Reads the cells and the cursor from the device, and keeps it open for Restore; false when
// it cannot be read and written (nothing is kept then).
bool Save(const std::string& devicePath);
// Writes what Save read back to the device; async-signal-safe, harmless when nothing was
// saved and when repeated.
void Restore();
bool Saved();

}  // namespace posix::console

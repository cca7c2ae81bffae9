#include "platform/posix/posix_keyboard.h"

#include "platform/tty/tty.h"

namespace posix {

void PosixKeyboard::Watch() { tty::WatchBreak(true); }

void PosixKeyboard::Terminate(int exitCode) { tty::Exit(exitCode); }

}  // namespace posix

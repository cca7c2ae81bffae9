// The tty part in a pseudo-terminal of its own: what raw mode leaves to the terminal.
#include <gtest/gtest.h>

#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "platform/tty/tty.h"

namespace {

// In a child whose controlling terminal is a fresh pty: the modes raw mode gives, and those
// the hand-back leaves, as bits of the exit code.
enum class Ask { Never, BeforeOpen, InRawMode };

int RawModeBits(bool keyboardSignals, Ask ask) {
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) return -1;
    if (pid == 0) {
        if (ask == Ask::BeforeOpen) posix::tty::KeyboardSignals(keyboardSignals);
        if (!posix::tty::Open()) _exit(64);
        posix::tty::RawMode(true);
        if (ask == Ask::InRawMode) posix::tty::KeyboardSignals(keyboardSignals);
        struct termios raw {
        }, after{};
        tcgetattr(posix::tty::Fd(), &raw);
        posix::tty::HandBack();
        tcgetattr(posix::tty::Fd(), &after);
        _exit(((raw.c_lflag & ISIG) ? 1 : 0) | ((raw.c_lflag & ICANON) ? 2 : 0) | ((raw.c_lflag & ECHO) ? 4 : 0) |
              ((after.c_lflag & ISIG) ? 8 : 0) | ((after.c_lflag & ICANON) ? 16 : 0));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(PosixTty, RawModeLeavesKeyboardSignalsToTheTerminalUnlessTurnedOff) {
    constexpr int AfterHandBack = 8 | 16;  // the pty's own cooked modes
    EXPECT_EQ(RawModeBits(false, Ask::Never), 1 | AfterHandBack);
    for (Ask ask : {Ask::BeforeOpen, Ask::InRawMode}) {
        SCOPED_TRACE(ask == Ask::BeforeOpen ? "asked before Open" : "asked in raw mode");
        EXPECT_EQ(RawModeBits(false, ask), AfterHandBack);
        EXPECT_EQ(RawModeBits(true, ask), 1 | AfterHandBack);
    }
}

}  // namespace

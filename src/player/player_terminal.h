// The controlling terminal while the player runs, through the platform's terminal parts:
// the tty (set up and handed back in one place), its keyboard and its display. Without a
// terminal (or from the background) the player plays without keys and shows nothing.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/platform.h"

namespace posix {
class PosixKeyboard;
class PosixDisplay;
}  // namespace posix

namespace player {

struct PlayerTerminal {
    bool Open = false;
    bool FullScreen = false;  // trak.exe's own page; else drawing inside the shell's screen
    platform::Page Page{};
    int AreaLeft = 1, AreaTop = 1, AreaRight = platform::PageColumns, AreaBottom = platform::PageRows;
    std::unique_ptr<posix::PosixKeyboard> Keys;
    std::unique_ptr<posix::PosixDisplay> Display;
    PlayerTerminal();
    ~PlayerTerminal();
};

// Takes the terminal in raw key mode; false (and Open false) when there is none to take.
bool OpenTerminal(PlayerTerminal& t, bool fullScreen);
// Sends what changed on the page: all of it, or only the given area (1-based, inclusive).
// A terminal that was away meanwhile (a stop and continue, a resize) is repainted.
void ShowPage(PlayerTerminal& t);
void ShowArea(PlayerTerminal& t, int left, int top, int right, int bottom);
// The area last shown, again.
void ShowAgain(PlayerTerminal& t);
// The display's content is unknown (after a continue): the next show repaints in full.
void InvalidatePage(PlayerTerminal& t);
// The descriptors a wait on the terminal polls: its input, and the wake of its signals.
int TerminalFd(const PlayerTerminal& t);
int TerminalWakeFd(const PlayerTerminal& t);

enum class KeyEvent { None, EscByte, Esc, Tab, OtherKey, Break };
// Reads whatever waits without blocking: the first of Break, a lone Esc, Tab, another key;
// else EscByte once when an Esc byte arrived (not yet told from a key sequence); else None.
KeyEvent TakeKeyEvent(PlayerTerminal& t);
// The time after which an Esc without a following byte is a lone Esc, in milliseconds.
int EscDelayMs(const PlayerTerminal& t);
// Waits until a key comes; Break when Ctrl-C or SIGINT ended the wait.
KeyEvent WaitForAnyKey(PlayerTerminal& t);
// Gives the terminal back as it was; safe to call more than once.
void CloseTerminal(PlayerTerminal& t);
// The same from a signal handler: async-signal-safe.
void HandBackFromSignal();

}  // namespace player

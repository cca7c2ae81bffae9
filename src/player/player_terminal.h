// The controlling terminal while the player runs, through the platform's terminal parts:
// the tty (set up and handed back in one place), its keyboard and its display. Without a
// terminal (or from the background) the player plays without keys and shows nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/platform.h"

namespace posix {
class TtyKeys;
class TtyScreen;
}  // namespace posix

namespace player {

struct PlayerTerminal {
    bool Open = false;
    bool FullScreen = false;  // trak.exe's own page; else drawing inside the shell's screen
    // Inside the shell's screen: the shell's page as it handed it down, else blanks.
    platform::Page Page{};
    int AreaLeft = 1, AreaTop = 1, AreaRight = platform::PageColumns, AreaBottom = platform::PageRows;
    std::unique_ptr<posix::TtyKeys> Keys;
    std::unique_ptr<posix::TtyScreen> Display;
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
// The descriptors a wait on the terminal polls: its input, and the wake of its signals.
int TerminalFd(const PlayerTerminal& t);
int TerminalWakeFd(const PlayerTerminal& t);

// A key as the PC gives it: its byte, or Code 0 and the scan code of an extended key.
struct PcKey {
    std::uint8_t Code = 0, Scan = 0;
    bool operator==(const PcKey&) const = default;
};
constexpr std::uint8_t EscCode = 27;

// Everything that came from the keyboard since the last take.
struct KeyBatch {
    std::vector<PcKey> Keys;  // every key decoded, in the order typed; a lone Esc among them
    bool EscByte = false;     // an Esc byte arrived (not yet told from a key's sequence)
    bool Break = false;       // Ctrl-C or SIGINT, however many keys wait before it
};
// Takes all that waits, without blocking: the whole type-ahead in one call, so Esc and
// Ctrl-C behind a thousand keys are seen at once.
void TakeKeys(PlayerTerminal& t, KeyBatch& batch);

// Ctrl-C or SIGINT arrived (takes no key).
bool BreakWaiting(PlayerTerminal& t);
// Asked during long work (a load, a seek): Ctrl-C, SIGINT or an Esc byte arrived. The Esc
// itself stays in the queue for the play loop to take.
bool StopWaiting(PlayerTerminal& t);

enum class KeyEvent { None, Esc, OtherKey, Break };
// Milliseconds until an Esc byte that came is told from the start of a key's sequence (at
// least 1); -1 when none waits.
int EscSettlesInMs(const PlayerTerminal& t);
// Waits until a key comes, or timeoutMs (None then; -1 waits for good); Break when Ctrl-C
// or SIGINT ended the wait.
KeyEvent WaitForAnyKey(PlayerTerminal& t, int timeoutMs = -1);
// Gives the terminal back as it was; safe to call more than once.
void CloseTerminal(PlayerTerminal& t);
// The same from a signal handler: async-signal-safe.
void HandBackFromSignal();

}  // namespace player

// The controlling terminal while the player runs, through the terminal kit: the tty (set up
// and handed back in one place), its keyboard and its display. Without a terminal (or from
// the background) the player plays without keys and shows nothing. Every ending signal
// hands the terminal back (platform/tty/ending_signals.h, where whatever else must be
// cleaned up at such an end adds itself: a render's part file).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "platform/platform.h"

namespace posix {
class TtyKeys;
class TtyScreen;
}  // namespace posix

namespace player {

// A key as the PC gives it: its byte, or Code platform::key::Extended and the scan code of
// an extended key.
struct PcKey {
    std::uint8_t Code = 0, Scan = 0;
    bool operator==(const PcKey&) const = default;
};
constexpr std::uint8_t EscCode = platform::key::Esc;

// Everything that came from the keyboard since the last take.
struct KeyBatch {
    std::vector<PcKey> Keys;  // every key decoded, in the order typed; a lone Esc among them
    bool EscByte = false;     // an Esc byte arrived (not yet told from a key's sequence)
    bool Break = false;       // Ctrl-C or SIGINT, however many keys wait before it
};

enum class KeyEvent { None, Esc, OtherKey, Break };

class PlayerTerminal {
public:
    PlayerTerminal();
    ~PlayerTerminal();
    PlayerTerminal(const PlayerTerminal&) = delete;
    PlayerTerminal& operator=(const PlayerTerminal&) = delete;

    // Takes the terminal in raw key mode; false (and IsOpen false) when there is none to
    // take. fullScreen: trak.exe's own page; else drawing inside the shell's screen.
    bool Open(bool fullScreen);
    bool IsOpen() const { return Opened; }
    bool FullScreen() const { return Full; }
    // Gives the terminal back as it was; safe to call more than once.
    void Close();

    // What is drawn. Inside the shell's screen: the shell's page as it handed it down, else
    // blanks.
    platform::Page Page{};
    // Sends what changed on the page: all of it, or only the given area (1-based,
    // inclusive). A terminal that was away meanwhile (a stop and continue, a resize) is
    // repainted.
    void ShowPage();
    void ShowArea(int left, int top, int right, int bottom);
    // The area last shown, again.
    void ShowAgain();
    // What a terminal smaller than the page shows in its place: these wordings, longest
    // first, then the shell's "QUIRNET needs 80 x 25".
    void SetSizeNote(std::vector<std::vector<std::string>> wordings);

    // The descriptors a wait on the terminal polls: its input, and the wake of its signals;
    // -1 when closed.
    int Fd() const;
    int WakeFd() const;
    // Takes all that waits, without blocking: the whole type-ahead in one call, so Esc and
    // Ctrl-C behind a thousand keys are seen at once.
    void TakeKeys(KeyBatch& batch);
    // Ctrl-C or SIGINT arrived (takes no key).
    bool BreakWaiting();
    // Asked during long work (a load, a seek): Ctrl-C, SIGINT or an Esc byte arrived. The
    // Esc itself stays in the queue for the play loop to take.
    bool StopWaiting();
    // Milliseconds until an Esc byte that came is told from the start of a key's sequence
    // (at least 1); -1 when none waits.
    int EscSettlesInMs() const;
    // Waits until a key comes, or timeoutMs (None then; -1 waits for good); Break when
    // Ctrl-C or SIGINT ended the wait.
    KeyEvent WaitForAnyKey(int timeoutMs = -1);

private:
    bool Opened = false;
    bool Full = false;
    int AreaLeft = 1, AreaTop = 1, AreaRight = platform::PageColumns, AreaBottom = platform::PageRows;
    std::unique_ptr<posix::TtyKeys> Keys;
    std::unique_ptr<posix::TtyScreen> Display;
};

}  // namespace player

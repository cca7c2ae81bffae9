#include "player/player_terminal.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>

#include "handoff/nested_screen.h"
#include "handoff/shell_page.h"
#include "handoff/typed_ahead.h"
#include "platform/keys.h"
#include "platform/posix/tty.h"
#include "platform/posix/tty_keys.h"
#include "platform/posix/tty_screen.h"

namespace player {

PlayerTerminal::PlayerTerminal() = default;
PlayerTerminal::~PlayerTerminal() = default;

bool OpenTerminal(PlayerTerminal& t, bool fullScreen) {
    // The keys typed ahead under the shell are this process's only, read before the terminal's.
    const std::string typedAhead = handoff::ReceivedKeys();
    handoff::DropKeys();
    platform::Page shellPage;
    const bool pageGiven = handoff::ReceivedPage(shellPage);
    handoff::DropPage();
    t.Open = false;
    t.FullScreen = fullScreen;
    if (!posix::tty::Open()) return false;
    // Only the foreground may read the terminal; from the background the song just plays.
    if (tcgetpgrp(posix::tty::Fd()) != getpgrp()) return false;
    t.Display = std::make_unique<posix::TtyScreen>();
    // Run by the shell, the terminal is in the shell's alternate screen already.
    const bool nested = handoff::InShellsAlternateScreen();
    // Drawn over the shell's screen, the page starts as what that shows, so that the area
    // of a box that goes is given the shell's own cells back. Over a screen we do not know
    // it gets blanks: a stale box would still ask for a key.
    if (!fullScreen) {
        if (nested && pageGiven)
            t.Page = shellPage;
        else
            std::fill(std::begin(t.Page.Cells), std::end(t.Page.Cells), platform::Cell{' ', 0x07});
    }
    if (!t.Display->Start(fullScreen, nested)) {
        t.Display.reset();
        return false;
    }
    t.Keys = std::make_unique<posix::TtyKeys>();
    t.Keys->HandIn(typedAhead);
    posix::tty::RawMode(true);
    posix::tty::WatchBreak(true);
    t.Open = true;
    return true;
}

void ShowPage(PlayerTerminal& t) { ShowArea(t, 1, 1, platform::PageColumns, platform::PageRows); }

void ShowArea(PlayerTerminal& t, int left, int top, int right, int bottom) {
    t.AreaLeft = left, t.AreaTop = top, t.AreaRight = right, t.AreaBottom = bottom;
    ShowAgain(t);
}

void ShowAgain(PlayerTerminal& t) {
    if (t.Open)
        t.Display->Draw(t.Page, vt::CursorState{}, vt::Region{t.AreaLeft, t.AreaTop, t.AreaRight, t.AreaBottom});
}

int TerminalFd(const PlayerTerminal& t) { return t.Open ? posix::tty::Fd() : -1; }
int TerminalWakeFd(const PlayerTerminal& t) { return t.Open ? posix::tty::WakeFd() : -1; }

void TakeKeys(PlayerTerminal& t, KeyBatch& batch) {
    batch = KeyBatch{};
    if (!t.Open) return;
    posix::tty::Wakened();
    batch.EscByte = t.Keys->TakeEscArrived();
    // Each read refills the 15-key queue from what the terminal delivered, so this loop
    // runs through the whole type-ahead.
    while (t.Keys->KeyWaiting()) {
        PcKey k;
        k.Code = t.Keys->ReadKey();
        if (k.Code == platform::key::Extended && t.Keys->KeyWaiting()) k.Scan = t.Keys->ReadKey();
        batch.Keys.push_back(k);
    }
    batch.Break = t.Keys->BreakPending();
}

bool BreakWaiting(PlayerTerminal& t) { return t.Open && t.Keys->BreakPending(); }

bool StopWaiting(PlayerTerminal& t) {
    if (!t.Open) return false;
    posix::tty::Wakened();
    return t.Keys->BreakPending() || t.Keys->TakeEscArrived();
}

int EscSettlesInMs(const PlayerTerminal& t) { return t.Open ? t.Keys->MsUntilSettled() : -1; }

KeyEvent WaitForAnyKey(PlayerTerminal& t, int timeoutMs) {
    if (!t.Open) return KeyEvent::None;
    long long deadline = timeoutMs < 0 ? -1 : posix::tty::NowMs() + timeoutMs;
    while (true) {
        if (t.Keys->BreakPending()) return KeyEvent::Break;
        long long left = deadline < 0 ? 1000 : std::min(1000LL, deadline - posix::tty::NowMs());
        if (left <= 0) return KeyEvent::None;
        if (t.Keys->WaitForKey(static_cast<int>(left))) {
            std::uint8_t k = t.Keys->ReadKey();
            if (k == platform::key::Extended && t.Keys->KeyWaiting()) t.Keys->ReadKey();
            return k == platform::key::Esc ? KeyEvent::Esc : KeyEvent::OtherKey;
        }
        ShowAgain(t);
    }
}

void CloseTerminal(PlayerTerminal& t) {
    if (!t.Open) return;
    t.Display->HandBack();
    posix::tty::HandBack();
    t.Open = false;
}

}  // namespace player

namespace player {

void HandBackFromSignal() { posix::tty::HandBack(); }

}  // namespace player

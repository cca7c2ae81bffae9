#include "player/player_terminal.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/posix/child_terminal.h"
#include "platform/posix/display.h"
#include "platform/posix/keys.h"
#include "platform/posix/tty.h"

namespace player {

PlayerTerminal::PlayerTerminal() = default;
PlayerTerminal::~PlayerTerminal() = default;

bool OpenTerminal(PlayerTerminal& t, bool fullScreen) {
    t.Open = false;
    t.FullScreen = fullScreen;
    if (!posix::tty::Open()) return false;
    // Only the foreground may read the terminal; from the background the song just plays.
    if (tcgetpgrp(posix::tty::Fd()) != getpgrp()) return false;
    t.Display = std::make_unique<posix::PosixDisplay>();
    // Run by the shell, the terminal is in the shell's alternate screen already.
    const char* screen = std::getenv(posix::NestedScreenName);
    const bool nested = screen != nullptr && std::strcmp(screen, "alternate") == 0;
    if (!t.Display->Start(fullScreen, nested)) {
        t.Display.reset();
        return false;
    }
    t.Keys = std::make_unique<posix::PosixKeyboard>();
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
        t.Display->Draw(t.Page, posix::CursorState{}, posix::Region{t.AreaLeft, t.AreaTop, t.AreaRight, t.AreaBottom});
}

void InvalidatePage(PlayerTerminal& t) {
    if (t.Open) t.Display->Invalidate();
}

int TerminalFd(const PlayerTerminal& t) { return t.Open ? posix::tty::Fd() : -1; }
int TerminalWakeFd(const PlayerTerminal& t) { return t.Open ? posix::tty::WakeFd() : -1; }

KeyEvent TakeKeyEvent(PlayerTerminal& t) {
    if (!t.Open) return KeyEvent::None;
    posix::tty::Wakened();
    if (t.Keys->BreakPending()) return KeyEvent::Break;
    bool escByte = t.Keys->TakeEscArrived();
    while (t.Keys->KeyWaiting()) {
        std::uint8_t k = t.Keys->ReadKey();
        if (k == 27) return KeyEvent::Esc;
        if (k == 9) return KeyEvent::Tab;
        if (k == 0 && t.Keys->KeyWaiting()) t.Keys->ReadKey();  // an extended key's scan code
        return KeyEvent::OtherKey;
    }
    return escByte ? KeyEvent::EscByte : KeyEvent::None;
}

int EscDelayMs(const PlayerTerminal& t) { return t.Open ? t.Keys->EscDelay() : 0; }

KeyEvent WaitForAnyKey(PlayerTerminal& t) {
    if (!t.Open) return KeyEvent::None;
    while (true) {
        if (t.Keys->BreakPending()) return KeyEvent::Break;
        if (t.Keys->WaitForKey(1000)) {
            std::uint8_t k = t.Keys->ReadKey();
            if (k == 0 && t.Keys->KeyWaiting()) t.Keys->ReadKey();
            return k == 27 ? KeyEvent::Esc : KeyEvent::OtherKey;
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

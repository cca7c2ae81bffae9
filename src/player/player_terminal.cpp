#include "player/player_terminal.h"

#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "handoff/nested_screen.h"
#include "handoff/shell_page.h"
#include "handoff/typed_ahead.h"
#include "platform/keys.h"
#include "platform/tty/tty.h"
#include "platform/tty/tty_keys.h"
#include "platform/tty/tty_screen.h"

namespace player {

namespace {

constexpr int ShellCursorColumn = 8, ShellCursorRow = 6;

}  // namespace

PlayerTerminal::PlayerTerminal() = default;
PlayerTerminal::~PlayerTerminal() = default;

bool PlayerTerminal::Open(bool fullScreen) {
    // The keys typed ahead under the shell are this process's only, read before the terminal's.
    const std::string typedAhead = handoff::ReceivedKeys();
    handoff::DropKeys();
    platform::Page shellPage;
    const bool pageGiven = handoff::ReceivedPage(shellPage);
    handoff::DropPage();
    Opened = false;
    Full = fullScreen;
    if (!posix::tty::Open()) return false;
    // Only the foreground may read the terminal; from the background the song just plays.
    if (tcgetpgrp(posix::tty::Fd()) != getpgrp()) return false;
    Display = std::make_unique<posix::TtyScreen>();
    // Run by the shell, the terminal is in the shell's alternate screen already.
    const bool nested = handoff::InShellsAlternateScreen();
    // Drawn over the shell's screen, the page starts as what that shows, so that the area
    // of a box that goes is given the shell's own cells back. Over a screen we do not know
    // it gets blanks: a stale box would still ask for a key.
    if (!fullScreen) {
        if (nested && pageGiven)
            Page = shellPage;
        else
            std::fill(std::begin(Page.Cells), std::end(Page.Cells), platform::Cell{' ', 0x07});
    }
    if (!Display->Start(fullScreen, nested)) {
        Display.reset();
        return false;
    }
    Keys = std::make_unique<posix::TtyKeys>();
    Keys->HandIn(typedAhead);
    posix::tty::RawMode(true);
    posix::tty::WatchBreak(true);
    Opened = true;
    return true;
}

void PlayerTerminal::Close() {
    if (!Opened) return;
    Display->HandBack();
    posix::tty::HandBack();
    Opened = false;
}

void PlayerTerminal::ShowPage() { ShowArea(1, 1, platform::PageColumns, platform::PageRows); }

void PlayerTerminal::ShowArea(int left, int top, int right, int bottom) {
    AreaLeft = left, AreaTop = top, AreaRight = right, AreaBottom = bottom;
    ShowAgain();
}

void PlayerTerminal::ShowAgain() {
    // Over the shell's screen the cursor stays where the shell left it for the run, column 8
    // of row 6: what is written to the terminal meanwhile appears there.
    const vt::CursorState cursor{ShellCursorColumn, ShellCursorRow, false, !Full};
    if (Opened) Display->Draw(Page, cursor, vt::Region{AreaLeft, AreaTop, AreaRight, AreaBottom});
}

void PlayerTerminal::SetSizeNote(std::vector<std::vector<std::string>> wordings) {
    if (Display) Display->SetSizeNote(std::move(wordings));
}

int PlayerTerminal::Fd() const { return Opened ? posix::tty::Fd() : -1; }

int PlayerTerminal::WakeFd() const { return Opened ? posix::tty::WakeFd() : -1; }

void PlayerTerminal::TakeKeys(KeyBatch& batch) {
    batch = KeyBatch{};
    if (!Opened) return;
    posix::tty::Wakened();
    batch.EscByte = Keys->TakeEscArrived();
    // Each read refills the 15-key queue from what the terminal delivered, so this loop
    // runs through the whole type-ahead.
    while (Keys->KeyWaiting()) {
        PcKey k;
        k.Code = Keys->ReadKey();
        if (k.Code == platform::key::Extended && Keys->KeyWaiting()) k.Scan = Keys->ReadKey();
        batch.Keys.push_back(k);
    }
    batch.Break = Keys->BreakPending();
}

bool PlayerTerminal::BreakWaiting() { return Opened && Keys->BreakPending(); }

bool PlayerTerminal::StopWaiting() {
    if (!Opened) return false;
    posix::tty::Wakened();
    return Keys->BreakPending() || Keys->TakeEscArrived();
}

int PlayerTerminal::EscSettlesInMs() const { return Opened ? Keys->MsUntilSettled() : -1; }

KeyEvent PlayerTerminal::WaitForAnyKey(int timeoutMs) {
    if (!Opened) return KeyEvent::None;
    long long deadline = timeoutMs < 0 ? -1 : posix::tty::NowMs() + timeoutMs;
    while (true) {
        if (Keys->BreakPending()) return KeyEvent::Break;
        long long left = deadline < 0 ? 1000 : std::min(1000LL, deadline - posix::tty::NowMs());
        if (left <= 0) return KeyEvent::None;
        if (Keys->WaitForKey(static_cast<int>(left))) {
            std::uint8_t k = Keys->ReadKey();
            if (k == platform::key::Extended && Keys->KeyWaiting()) Keys->ReadKey();
            return k == platform::key::Esc ? KeyEvent::Esc : KeyEvent::OtherKey;
        }
        ShowAgain();
    }
}

}  // namespace player

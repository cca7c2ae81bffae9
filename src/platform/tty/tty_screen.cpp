#include "platform/tty/tty_screen.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/tty/console_screen.h"
#include "platform/tty/terminfo.h"
#include "platform/tty/tty.h"

namespace posix {

TtyScreen::TtyScreen() : Screen(Sequences) {}

bool TtyScreen::Start(bool alternateScreen, bool insideAlternate) {
    if (IsStarted) return true;
    if (!tty::IsOpen() || !LoadTermCaps(tty::Fd(), Sequences)) return false;
    IsStarted = true;
    Screen.UseAlternateScreen(alternateScreen);
    // The screen is cleared before the alternate screen is left: a terminal resized
    // meanwhile may otherwise show some of it on the user's screen (tmux does), and one
    // without an alternate screen would keep all of it.
    if (alternateScreen && insideAlternate) Screen.AlreadyEntered();
    const vt::TermCaps& caps = Sequences;
    // Without an alternate screen the user's screen is lost at the end, but on the Linux
    // console, where its screen device keeps it.
    if (alternateScreen && !insideAlternate && caps.EnterAlternate.empty()) {
        const char* terminal = ttyname(tty::Fd());
        console::Save(console::ScreenDevicePath(terminal ? terminal : ""));
    }
    if (alternateScreen && !insideAlternate)
        tty::SetLeaveFullScreen(caps.Sgr0 + caps.Clear + caps.CursorNormal + caps.LeaveAlternate);
    else
        tty::SetLeaveFullScreen(caps.Sgr0 + caps.CursorNormal);
    tty::SetDefaultColours(caps.Sgr0);
    TakeSize();
    return true;
}

void TtyScreen::TakeSize() {
    struct winsize ws {};
    if (ioctl(tty::Fd(), TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) Screen.Resize(ws.ws_row, ws.ws_col);
}

void TtyScreen::Draw(const platform::Page& page, const vt::CursorState& cursor, const vt::Region& region) {
    if (!IsStarted || tty::ChildRunning()) return;
    // A stop handed the terminal back: the alternate screen is to be entered again. A
    // continue without that hand-back (SIGSTOP, or no stop at all) is still in it, and
    // entering it twice would lose the user's cursor that the first entry saved.
    // After either the terminal's whole screen is unknown: it is drawn whole, not only the
    // area asked for (a box's), which would leave the rest as the terminal made it.
    bool whole = false;
    if (tty::TakeContinued()) {
        if (tty::FullScreenMarked()) {
            Screen.Invalidate();
        } else {
            Screen.Left();
        }
        TakeSize();
        whole = true;
    }
    if (tty::TakeResized()) {
        TakeSize();
        Screen.Invalidate();
        whole = true;
    }
    Out.clear();
    Screen.Frame(page, cursor, whole ? vt::Region() : region, Out);
    if (Out.empty()) return;
    // Marked first: a signal during the write still leaves the screen.
    tty::MarkFullScreen(true);
    tty::Write(Out);
}

void TtyScreen::HandBack() {
    if (!IsStarted) return;
    tty::HandBack();
    Screen.Left();
}

}  // namespace posix

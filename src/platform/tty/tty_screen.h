// The renderer driven onto the controlling terminal: its description read once, its size
// followed, resizes and continues repainted, one write a frame. Usable by any program
// that owns the terminal through tty (the shell's display, a player):
//
//   tty::Open();
//   TtyScreen screen;  screen.Start(false);   // draw over the screen found
//   tty::RawMode(true);  ...  screen.Draw(page, cursor, region);  ...  screen.HandBack();
#pragma once

#include "platform/platform.h"
#include "platform/vt/renderer.h"

namespace posix {

class TtyScreen {
public:
    TtyScreen();
    TtyScreen(const TtyScreen&) = delete;
    TtyScreen& operator=(const TtyScreen&) = delete;

    // Reads the terminal's description once tty::Open succeeded; false when no
    // description can drive it. Sends nothing. With alternateScreen false the screen is
    // drawn over whatever the terminal shows (a player inside the shell's screen) and
    // the hand-back leaves that in place. With insideAlternate the terminal is in an
    // alternate screen that the parent entered (and will leave): the first frame leaves it
    // and enters it anew, so that the user's cursor saved by the first entry stays saved,
    // and the hand-back stays in it.
    bool Start(bool alternateScreen = true, bool insideAlternate = false);
    bool Started() const { return IsStarted; }

    // Brings the terminal to the page within the region, with the cursor; one write,
    // nothing when nothing changed, nothing while a child runs. Takes note of resizes
    // and continues first (a full repaint each).
    void Draw(const platform::Page& page, const vt::CursorState& cursor, const vt::Region& region = vt::Region());
    // The next Draw repaints in full.
    void Invalidate() { Screen.Invalidate(); }
    // The full screen was handed back (tty::HandBack): the next Draw enters it again.
    void Left() { Screen.Left(); }
    // The terminal handed back (tty::HandBack), and the renderer told so.
    void HandBack();

    const vt::TermCaps& Caps() const { return Sequences; }
    // See vt::Renderer::SetNote.
    void SetSizeNote(std::vector<std::vector<std::string>> wordings) { Screen.SetNote(std::move(wordings)); }

private:
    void TakeSize();

    vt::TermCaps Sequences;
    vt::Renderer Screen;
    bool IsStarted = false;
    std::string Out;
};

}  // namespace posix

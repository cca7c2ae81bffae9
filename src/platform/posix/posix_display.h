// The shell's text page, cursor shape and display type over the terminal's screen
// (tty_screen.h). Line mode until the first Cleared: text written through the cursor goes
// straight to the terminal at its own cursor.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "platform/tty/tty_screen.h"

namespace posix {

class PosixDisplay final : public platform::VideoPage, public platform::CursorShape, public platform::DisplayType {
public:
    PosixDisplay();
    ~PosixDisplay() override;
    PosixDisplay(const PosixDisplay&) = delete;
    PosixDisplay& operator=(const PosixDisplay&) = delete;

    // Reads the terminal's description once tty::Open succeeded (TtyScreen::Start, in
    // the alternate screen); false when no description can drive it. Sends nothing.
    bool Start();

    // The next show repaints in full.
    void Invalidate() { Screen.Invalidate(); }
    // The terminal's bell, in order with the line output.
    void Bell();

    // The shell's page of its display type, drawn when full-screen; in line mode the
    // held line output goes out.
    void Show();
    // The same before a program runs on the shell screen: a cursor the shell moved (not
    // one a write left behind), hidden or not, then stands where it was put, and the
    // program's writes appear there (column 8 of row 6 for an ADLIB player).
    void ShowForChild();
    void FlushLine();
    // The page that Show draws, once the screen is full-screen; false in line mode.
    bool PageShown(platform::Page& page) const;

    platform::Page& ColourPage() override { return Colour; }
    platform::Page& MonoPage() override { return Mono; }
    bool InTextMode() override { return true; }
    void SetColourTextMode() override {}
    void StartCursor(int& column, int& row) override;
    void PlaceCursor(int column, int row) override;
    void Teletype(std::uint8_t ch, std::uint8_t attr) override;
    void Cleared() override;
    void HandBack() override;

    void SetCursorShape(std::uint8_t start, std::uint8_t end) override;
    bool IsMonochrome() override { return Screen.Caps().Depth == vt::ColourDepth::None; }

private:
    void Draw(bool placed);
    bool WrittenSincePlaced = false;
    bool Moved = false;  // the cursor was last put where it is, not left there by a write
    enum class Mode { Line, Full, HandedBack };
    void AppendLineAttr(std::uint8_t attr);

    TtyScreen Screen;
    Mode State = Mode::Line;
    platform::Page Colour;
    platform::Page Mono;
    int CursorColumn = 1, CursorRow = 1;
    bool CursorHidden = false;
    std::string LineOut;
    std::uint8_t LineAttr = 0x07;
    std::string Out;
};

}  // namespace posix

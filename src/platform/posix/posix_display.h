// The terminal's screen: one renderer that diffs a page against one record of what the
// terminal shows and sends only the difference, one write per frame; and the shell's
// text page, cursor shape and display type over it. Line mode until the first Cleared:
// text written through the cursor goes straight to the terminal at its own cursor.
// Usable without the shell: a player draws its own page through Draw.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "platform/posix/terminfo.h"

namespace posix {

struct CursorState {
    int Column = 1, Row = 1;  // 1-based
    bool Visible = false;
};

// A rectangle of the page, 1-based and inclusive.
struct Region {
    int Left = 1, Top = 1, Right = platform::PageColumns, Bottom = platform::PageRows;
    bool Whole() const {
        return Left == 1 && Top == 1 && Right == platform::PageColumns && Bottom == platform::PageRows;
    }
};

// What the terminal shows, and the bytes that bring it to a page. Pure apart from the
// terminfo calls: the caller sends what Frame appends.
class Renderer {
public:
    explicit Renderer(const TermCaps& caps) : Caps(caps) {}
    // Whether frames enter the alternate screen (and come back into it after a child).
    void UseAlternateScreen(bool on) { Alternate = on; }
    // The terminal is in an alternate screen entered by someone else, who also leaves it:
    // a hand-back of ours never leaves it either.
    void AlreadyEntered() { Nested = Entered = true; }

    // What the terminal shows and which modes it is in are unknown from here (after a
    // child, a resize, a continue): the next frame repaints in full.
    void Invalidate() { Known = false; }
    // The terminal's size; a change repaints in full.
    void Resize(int rows, int columns);
    bool Fits() const { return Rows >= platform::PageRows && Columns >= platform::PageColumns; }
    // The alternate screen was left behind the renderer's back (a hand-back): the next
    // frame enters it again, then repaints in full.
    void Left() {
        Entered = Nested;
        Known = false;
    }

    // Appends what brings the terminal to the page's cells within the region and to the
    // cursor; nothing when the terminal shows all that already. A full repaint of the
    // whole page clears the terminal first; one of a region draws that region only.
    // A terminal smaller than the page shows only a short note. A region is cut to the page.
    void Frame(const platform::Page& page, const CursorState& cursor, const Region& region, std::string& out);

private:
    void Reset(const Region& region, std::string& out);
    void ShowNote(std::string& out);
    void SendCell(int column, int row, platform::Cell cell, std::string& out);
    bool FillGap(const platform::Page& page, int column, int row, std::string& out);
    void MoveTo(int column, int row, std::string& out);
    void SetLook(const CellLook& look, std::string& out);
    void SetCursor(const CursorState& cursor, std::string& out);

    const TermCaps& Caps;
    bool Alternate = true;
    bool Entered = false;
    bool Nested = false;
    bool Known = false;
    bool NoteShown = false;
    platform::Page Shown {};
    bool Stale[platform::PageRows * platform::PageColumns] = {};  // not known to show Shown
    int Rows = platform::PageRows, Columns = platform::PageColumns;
    int CursorVisible = -1;  // -1 unknown
    int AtRow = -1, AtColumn = -1;  // the terminal's cursor, -1 when unknown
    bool LookKnown = false;
    CellLook Look;
};

class PosixDisplay final : public platform::VideoPage,
                           public platform::CursorShape,
                           public platform::DisplayType {
public:
    PosixDisplay();
    ~PosixDisplay() override;
    PosixDisplay(const PosixDisplay&) = delete;
    PosixDisplay& operator=(const PosixDisplay&) = delete;

    // Reads the terminal's description once tty::Open succeeded; false when no
    // description can drive it. Sends nothing. With alternateScreen false the display
    // draws over whatever the terminal shows (a player inside the shell's screen) and
    // its hand-back leaves that in place. With insideAlternate the terminal is in an
    // alternate screen that the parent entered (and will leave): the first frame leaves it
    // and enters it anew, so that the user's cursor saved by the first entry stays saved,
    // and the hand-back stays in it.
    bool Start(bool alternateScreen = true, bool insideAlternate = false);

    // Brings the terminal to the page within the region, with the cursor; one write,
    // nothing when nothing changed, nothing while a child runs. Takes note of resizes
    // and continues first (a full repaint each).
    void Draw(const platform::Page& page, const CursorState& cursor, const Region& region = Region());
    // The next Draw repaints in full.
    void Invalidate();
    // The terminal's bell, in order with the line output.
    void Bell();
    ColourDepth Depth() const { return Caps.Depth; }

    // The shell's page of its display type, drawn when full-screen; in line mode the
    // held line output goes out. cursorVisible shows the cursor whatever its shape.
    void Show(bool cursorVisible = false);
    void FlushLine();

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
    bool IsMonochrome() override { return Caps.Depth == ColourDepth::None; }

private:
    enum class Mode { Line, Full, HandedBack };
    void TakeSize();
    void AppendLineAttr(std::uint8_t attr);

    TermCaps Caps;
    Renderer Screen;
    bool Started = false;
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

// What the terminal shows, and the bytes that bring it to a page: one renderer that
// diffs a page against one record of what the terminal shows and sends only the
// difference. Pure: the caller sends what Frame appends, and the back end works out the
// parameterised sequences (term_caps.h).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/vt/term_caps.h"

namespace vt {

struct CursorState {
    int Column = 1, Row = 1;  // 1-based
    bool Visible = false;
    // Hidden, it still stands at Column, Row: what a program started now writes goes there.
    bool Placed = false;
};

// A rectangle of the page, 1-based and inclusive.
struct Region {
    int Left = 1, Top = 1, Right = platform::PageColumns, Bottom = platform::PageRows;
    bool Whole() const {
        return Left == 1 && Top == 1 && Right == platform::PageColumns && Bottom == platform::PageRows;
    }
};

// The note shown in place of the page on a terminal smaller than it: the longest
// wording that fits the terminal's columns and rows whole, one entry a row; none when
// not even the figures fit.
std::vector<std::string> SizeNote(int columns, int rows);
// The same among a program's own wordings (longest first, one entry a row), then the
// shell's.
std::vector<std::string> SizeNote(int columns, int rows, const std::vector<std::vector<std::string>>& own);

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
    // A program's own wordings of the note for a terminal smaller than the page (a player
    // names its song there), longest first.
    void SetNote(std::vector<std::vector<std::string>> wordings) { OwnNote = std::move(wordings); }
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
    std::vector<std::vector<std::string>> OwnNote;
    platform::Page Shown{};
    bool Stale[platform::PageRows * platform::PageColumns] = {};  // not known to show Shown
    int Rows = platform::PageRows, Columns = platform::PageColumns;
    int CursorVisible = -1;         // -1 unknown
    int AtRow = -1, AtColumn = -1;  // the terminal's cursor, -1 when unknown
    bool LookKnown = false;
    CellLook Look;
};

}  // namespace vt

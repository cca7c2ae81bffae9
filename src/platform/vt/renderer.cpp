#include "platform/vt/renderer.h"

#include <algorithm>
#include <cstring>

#include "platform/vt/cp437.h"

namespace vt {

namespace {

// From the longest wording to the shortest; each fits where its widest row and its
// row count do.
struct NoteWording {
    int Rows;
    const char* Row[3];
};
constexpr NoteWording SizeNotes[] = {
    {1, {"QUIRNET needs 80 x 25"}},
    {2, {"QUIRNET needs", "80 x 25"}},
    {3, {"QUIRNET", "needs", "80 x 25"}},
    {1, {"80 x 25"}},
    {1, {"80x25"}},
};
constexpr platform::Cell Blank = {' ', 0x07};

bool Same(platform::Cell a, platform::Cell b) { return a.Char == b.Char && a.Attr == b.Attr; }

bool SameLook(const CellLook& a, const CellLook& b) {
    return a.Foreground == b.Foreground && a.Background == b.Background && a.Bold == b.Bold &&
           a.Underline == b.Underline && a.Reverse == b.Reverse;
}

std::size_t GlyphOf(platform::Cell cell, const CellLook& look, char* out) {
    return EncodeUtf8(look.Invisible ? U' ' : Cp437Glyph(cell.Char), out);
}

int Index(int column, int row) { return (row - 1) * platform::PageColumns + (column - 1); }

}  // namespace

std::vector<std::string> SizeNote(int columns, int rows) {
    for (const NoteWording& note : SizeNotes) {
        std::size_t widest = 0;
        for (int row = 0; row < note.Rows; ++row) widest = std::max(widest, std::strlen(note.Row[row]));
        if (note.Rows <= rows && static_cast<int>(widest) <= columns) return {note.Row, note.Row + note.Rows};
    }
    return {};
}

std::vector<std::string> SizeNote(int columns, int rows, const std::vector<std::vector<std::string>>& own) {
    for (const std::vector<std::string>& note : own) {
        std::size_t widest = 0;
        for (const std::string& row : note) widest = std::max(widest, row.size());
        if (static_cast<int>(note.size()) <= rows && static_cast<int>(widest) <= columns) return note;
    }
    return SizeNote(columns, rows);
}

void Renderer::Resize(int rows, int columns) {
    if (rows == Rows && columns == Columns) return;
    Rows = rows;
    Columns = columns;
    Known = false;
}

void Renderer::Reset(const Region& region, std::string& out) {
    // A child may have left the alternate screen, a scroll region, insert mode, a
    // character set or attributes behind; leaving the alternate screen first (whether or
    // not the child did) makes entering it keep the user's screen and cursor.
    if (Alternate) {
        if (Entered) out += Caps.LeaveAlternate;
        out += Caps.EnterAlternate;
        Entered = true;
    }
    out += Caps.FullScrollRegion(Rows);
    out += Caps.InsertOff;
    out += Caps.Sgr0;
    LookKnown = true;
    Look = CellLook{};
    CursorVisible = -1;
    AtRow = AtColumn = -1;
    NoteShown = false;
    if (region.Whole() && !Caps.Clear.empty()) {
        out += Caps.Clear;
        AtRow = AtColumn = 1;
        for (platform::Cell& c : Shown.Cells) c = Blank;
        std::memset(Stale, 0, sizeof Stale);
    } else {
        // Nothing is known of the terminal, inside the region or out: each cell is sent
        // the first time a frame's region takes it in.
        for (bool& s : Stale) s = true;
    }
    Known = true;
}

void Renderer::ShowNote(std::string& out) {
    if (!Caps.Clear.empty()) out += Caps.Clear;
    const std::vector<std::string> note = SizeNote(Columns, Rows, OwnNote);
    for (std::size_t row = 0; row < note.size(); ++row) {
        out += Caps.MoveTo(static_cast<int>(row), 0);
        out += note[row];
    }
    AtRow = AtColumn = -1;
    NoteShown = true;
    // What lies under the note is unknown once the terminal is large enough again.
    for (platform::Cell& c : Shown.Cells) c = Blank;
    for (bool& s : Stale) s = true;
}

void Renderer::MoveTo(int column, int row, std::string& out) {
    if (AtRow == row && AtColumn == column) return;
    if (AtRow == row && column == 1) {
        out += '\r';
    } else if (AtRow == row - 1 && AtRow > 0 && column == 1) {
        out += "\r\n";
    } else {
        out += Caps.MoveTo(row - 1, column - 1);
    }
    AtRow = row;
    AtColumn = column;
}

void Renderer::SetLook(const CellLook& look, std::string& out) {
    if (LookKnown && SameLook(Look, look)) return;
    CellLook was = LookKnown ? Look : CellLook{};
    // Only a reset takes attributes away or brings the default colours back.
    const bool reset = !LookKnown || (was.Bold && !look.Bold) || (was.Underline && !look.Underline) ||
                       (was.Reverse && !look.Reverse) || (look.Foreground < 0 && was.Foreground >= 0) ||
                       (look.Background < 0 && was.Background >= 0);
    if (reset) {
        out += Caps.Sgr0;
        was = CellLook{};
    }
    if (look.Bold && !was.Bold) out += Caps.Bold;
    if (look.Underline && !was.Underline) out += Caps.Underline;
    if (look.Reverse && !was.Reverse) out += Caps.Reverse;
    if (look.Foreground >= 0 && look.Foreground != was.Foreground) out += Caps.Foreground(look.Foreground);
    if (look.Background >= 0 && look.Background != was.Background) out += Caps.Background(look.Background);
    Look = look;
    LookKnown = true;
}

void Renderer::SendCell(int column, int row, platform::Cell cell, std::string& out) {
    const CellLook look = LookOf(cell.Attr, Caps.Depth);
    const bool corner = row == Rows && column == Columns;
    // A terminal that wraps at once would scroll on its last cell: write it with the
    // margins off, or leave it.
    const bool guard = corner && Caps.AutoMargin && !Caps.LateWrap;
    if (guard && Caps.AutoMarginOff.empty()) return;
    MoveTo(column, row, out);
    SetLook(look, out);
    if (guard) out += Caps.AutoMarginOff;
    char glyph[4];
    out.append(glyph, GlyphOf(cell, look, glyph));
    if (guard) out += Caps.AutoMarginOn;
    // Past the last column the terminal waits to wrap, or has wrapped.
    if (column < Columns) {
        AtColumn = column + 1;
    } else {
        AtRow = AtColumn = -1;
    }
}

// Rewriting the few unchanged cells up to the next change costs less than moving the
// cursor over them, as long as they need no change of look.
bool Renderer::FillGap(const platform::Page& page, int column, int row, std::string& out) {
    if (AtRow != row || AtColumn >= column || column - AtColumn > 4 || !LookKnown) return false;
    std::string fill;
    for (int c = AtColumn; c < column; ++c) {
        const platform::Cell cell = page.At(c, row);
        const CellLook look = LookOf(cell.Attr, Caps.Depth);
        if (!SameLook(look, Look)) return false;
        char glyph[4];
        fill.append(glyph, GlyphOf(cell, look, glyph));
    }
    if (fill.size() >= Caps.MoveTo(row - 1, column - 1).size()) return false;
    out += fill;
    AtColumn = column;
    return true;
}

void Renderer::SetCursor(const CursorState& cursor, std::string& out) {
    if (cursor.Visible) {
        if (NoteShown)
            MoveTo(1, 1, out);
        else
            MoveTo(cursor.Column, cursor.Row, out);
        if (CursorVisible != 1) out += Caps.CursorNormal;
        CursorVisible = 1;
    } else {
        if (CursorVisible != 0) out += Caps.CursorHidden;
        CursorVisible = 0;
        if (cursor.Placed && !NoteShown) MoveTo(cursor.Column, cursor.Row, out);
    }
}

void Renderer::Frame(const platform::Page& page, const CursorState& cursor, const Region& asked, std::string& out) {
    // A region reaching past the page is cut to it.
    const Region region{std::max(asked.Left, 1), std::max(asked.Top, 1), std::min(asked.Right, platform::PageColumns),
                        std::min(asked.Bottom, platform::PageRows)};
    if (!Known) Reset(region, out);
    // Hidden before the cells, so that it never wanders over them as they are drawn.
    if (!cursor.Visible) SetCursor(cursor, out);
    if (!Fits()) {
        if (!NoteShown) ShowNote(out);
        SetCursor(cursor, out);
        return;
    }
    if (NoteShown) {
        Known = false;
        Reset(Region(), out);
    }
    for (int row = region.Top; row <= region.Bottom; ++row)
        for (int column = region.Left; column <= region.Right; ++column) {
            const int i = Index(column, row);
            const platform::Cell cell = page.Cells[i];
            if (!Stale[i] && Same(cell, Shown.Cells[i])) continue;
            if (!FillGap(page, column, row, out)) MoveTo(column, row, out);
            SendCell(column, row, cell, out);
            Shown.Cells[i] = cell;
            Stale[i] = false;
        }
    SetCursor(cursor, out);
}

}  // namespace vt

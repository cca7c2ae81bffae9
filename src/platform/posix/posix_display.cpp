#include "platform/posix/display.h"

#include <sys/ioctl.h>

#include <algorithm>
#include <cstring>

#include "platform/vt/cp437.h"
#include "platform/posix/tty.h"

namespace posix {

namespace {

constexpr char SizeNote[] = "QUIRNET needs 80 x 25";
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

PosixDisplay* AtExitDisplay = nullptr;
void FlushAtExit() {
    if (AtExitDisplay != nullptr) AtExitDisplay->FlushLine();
}

}  // namespace

// Renderer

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
    out += Caps.MoveTo(0, 0);
    out.append(SizeNote, std::min<std::size_t>(sizeof SizeNote - 1, static_cast<std::size_t>(Columns)));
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
    } else if (CursorVisible != 0) {
        out += Caps.CursorHidden;
        CursorVisible = 0;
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

// PosixDisplay

PosixDisplay::PosixDisplay() : Screen(Caps) {
    for (platform::Cell& c : Colour.Cells) c = Blank;
    for (platform::Cell& c : Mono.Cells) c = Blank;
}

PosixDisplay::~PosixDisplay() {
    FlushLine();
    if (AtExitDisplay == this) AtExitDisplay = nullptr;
}

bool PosixDisplay::Start(bool alternateScreen, bool insideAlternate) {
    if (Started) return true;
    if (!tty::IsOpen() || !LoadTermCaps(tty::Fd(), Caps)) return false;
    Started = true;
    Screen.UseAlternateScreen(alternateScreen);
    // The screen is cleared before the alternate screen is left: a terminal resized
    // meanwhile may otherwise show some of it on the user's screen (tmux does), and one
    // without an alternate screen would keep all of it.
    if (alternateScreen && insideAlternate) Screen.AlreadyEntered();
    if (alternateScreen && !insideAlternate)
        tty::SetLeaveFullScreen(Caps.Sgr0 + Caps.Clear + Caps.CursorNormal + Caps.LeaveAlternate);
    else
        tty::SetLeaveFullScreen(Caps.Sgr0 + Caps.CursorNormal);
    tty::SetDefaultColours(Caps.Sgr0);
    AtExitDisplay = this;
    tty::AtExitBeforeHandBack(FlushAtExit);
    TakeSize();
    return true;
}

void PosixDisplay::TakeSize() {
    struct winsize ws {};
    if (ioctl(tty::Fd(), TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
        Screen.Resize(ws.ws_row, ws.ws_col);
}

void PosixDisplay::Invalidate() { Screen.Invalidate(); }

void PosixDisplay::Draw(const platform::Page& page, const CursorState& cursor, const Region& region) {
    if (!Started || tty::ChildRunning()) return;
    // A stop handed the terminal back: the alternate screen is to be entered again. A
    // continue without that hand-back (SIGSTOP, or no stop at all) is still in it, and
    // entering it twice would lose the user's cursor that the first entry saved.
    if (tty::TakeContinued()) {
        if (tty::FullScreenMarked()) {
            Screen.Invalidate();
        } else {
            Screen.Left();
        }
        TakeSize();
    }
    if (tty::TakeResized()) {
        TakeSize();
        Screen.Invalidate();
    }
    Out.clear();
    Screen.Frame(page, cursor, region, Out);
    if (Out.empty()) return;
    // Marked first: a signal during the write still leaves the screen.
    tty::MarkFullScreen(true);
    tty::Write(Out);
}

void PosixDisplay::Show(bool cursorVisible) {
    if (!Started) return;
    if (State != Mode::Full) {
        FlushLine();
        return;
    }
    CursorState cursor{CursorColumn, CursorRow, cursorVisible || !CursorHidden};
    Draw(IsMonochrome() ? Mono : Colour, cursor);
}

void PosixDisplay::FlushLine() {
    if (LineOut.empty() || !tty::IsOpen()) return;
    tty::Write(LineOut);
    LineOut.clear();
}

void PosixDisplay::Bell() {
    LineOut += Caps.Bell;
    FlushLine();
}

void PosixDisplay::StartCursor(int& column, int& row) {
    // Asking the terminal would cost a round trip and a raw read; the shell needs no more.
    column = 1;
    row = 1;
}

void PosixDisplay::PlaceCursor(int column, int row) {
    CursorColumn = column;
    CursorRow = row;
    if (State != Mode::Full) FlushLine();
}

void PosixDisplay::AppendLineAttr(std::uint8_t attr) {
    attr &= 0x7F;
    if (attr == LineAttr) return;
    LineAttr = attr;
    LineOut += Caps.Sgr0;
    if (attr == 0x07) {
        tty::MarkColoursChanged(false);
        return;
    }
    tty::MarkColoursChanged(true);
    const CellLook look = LookOf(attr, Caps.Depth);
    if (look.Foreground >= 0) LineOut += Caps.Foreground(look.Foreground);
    if (look.Background >= 0) LineOut += Caps.Background(look.Background);
    if (look.Bold) LineOut += Caps.Bold;
    if (look.Underline) LineOut += Caps.Underline;
    if (look.Reverse) LineOut += Caps.Reverse;
}

void PosixDisplay::Teletype(std::uint8_t ch, std::uint8_t attr) {
    if (!Started) return;
    if (State == Mode::Full) {
        if (ch == 7) Bell();
        return;
    }
    switch (ch) {
    case 7: LineOut += Caps.Bell; break;
    case 8: LineOut += '\b'; break;
    case 10: LineOut += '\n'; break;
    case 13: LineOut += '\r'; break;
    default: {
        // Once handed back the screen is the user's again: what follows (the "^C" of a
        // break) keeps the terminal's own colours, whatever the shell's attribute.
        if (State == Mode::Line) AppendLineAttr(attr);
        char utf8[4];
        LineOut.append(utf8, EncodeUtf8(Cp437Glyph(ch), utf8));
    }
    }
    if (LineOut.size() >= 4096) FlushLine();
}

void PosixDisplay::Cleared() {
    if (!Started || State == Mode::Full) return;
    FlushLine();
    if (LineAttr != 0x07) {
        tty::Write(Caps.Sgr0);
        LineAttr = 0x07;
        tty::MarkColoursChanged(false);
    }
    State = Mode::Full;
    Screen.Invalidate();
    tty::RawMode(true);
}

void PosixDisplay::HandBack() {
    if (!Started) return;
    FlushLine();
    tty::HandBack();
    LineAttr = 0x07;
    if (State == Mode::Full) {
        State = Mode::HandedBack;
        Screen.Left();
    }
}

void PosixDisplay::SetCursorShape(std::uint8_t start, std::uint8_t) { CursorHidden = (start & 0x20) != 0; }

}  // namespace posix

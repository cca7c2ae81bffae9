#include "platform/posix/posix_display.h"

#include "platform/tty/tty.h"
#include "platform/vt/colours.h"
#include "platform/vt/cp437.h"

namespace posix {

namespace {

constexpr platform::Cell Blank = {' ', 0x07};

PosixDisplay* AtExitDisplay = nullptr;
void FlushAtExit() {
    if (AtExitDisplay != nullptr) AtExitDisplay->FlushLine();
}

}  // namespace

PosixDisplay::PosixDisplay() {
    for (platform::Cell& c : Colour.Cells) c = Blank;
    for (platform::Cell& c : Mono.Cells) c = Blank;
}

PosixDisplay::~PosixDisplay() {
    FlushLine();
    if (AtExitDisplay == this) AtExitDisplay = nullptr;
}

bool PosixDisplay::Start() {
    if (Screen.Started()) return true;
    if (!Screen.Start()) return false;
    AtExitDisplay = this;
    tty::AtExitBeforeHandBack(FlushAtExit);
    return true;
}

void PosixDisplay::Show() { Draw(false); }

void PosixDisplay::ShowForChild() { Draw(Moved); }

void PosixDisplay::Draw(bool placed) {
    if (!Screen.Started()) return;
    if (State != Mode::Full) {
        FlushLine();
        return;
    }
    const vt::CursorState cursor{CursorColumn, CursorRow, !CursorHidden, placed};
    Screen.Draw(IsMonochrome() ? Mono : Colour, cursor);
}

bool PosixDisplay::PageShown(platform::Page& page) const {
    if (State != Mode::Full) return false;
    page = Screen.Caps().Depth == vt::ColourDepth::None ? Mono : Colour;
    return true;
}

void PosixDisplay::FlushLine() {
    if (LineOut.empty() || !tty::IsOpen()) return;
    tty::Write(LineOut);
    LineOut.clear();
}

void PosixDisplay::Bell() {
    LineOut += Screen.Caps().Bell;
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
    Moved = !WrittenSincePlaced;
    WrittenSincePlaced = false;
    if (State != Mode::Full) FlushLine();
}

void PosixDisplay::AppendLineAttr(std::uint8_t attr) {
    attr &= 0x7F;
    if (attr == LineAttr) return;
    LineAttr = attr;
    LineOut += Screen.Caps().Sgr0;
    if (attr == 0x07) {
        tty::MarkColoursChanged(false);
        return;
    }
    tty::MarkColoursChanged(true);
    const vt::CellLook look = vt::LookOf(attr, Screen.Caps().Depth);
    if (look.Foreground >= 0) LineOut += Screen.Caps().Foreground(look.Foreground);
    if (look.Background >= 0) LineOut += Screen.Caps().Background(look.Background);
    if (look.Bold) LineOut += Screen.Caps().Bold;
    if (look.Underline) LineOut += Screen.Caps().Underline;
    if (look.Reverse) LineOut += Screen.Caps().Reverse;
}

void PosixDisplay::Teletype(std::uint8_t ch, std::uint8_t attr) {
    WrittenSincePlaced = true;
    if (!Screen.Started()) return;
    if (State == Mode::Full) {
        if (ch == 7) Bell();
        return;
    }
    switch (ch) {
    case 7: LineOut += Screen.Caps().Bell; break;
    case 8: LineOut += '\b'; break;
    case 10: LineOut += '\n'; break;
    case 13: LineOut += '\r'; break;
    default: {
        // Once handed back the screen is the user's again: what follows (the "^C" of a
        // break) keeps the terminal's own colours, whatever the shell's attribute.
        if (State == Mode::Line) AppendLineAttr(attr);
        char utf8[4];
        LineOut.append(utf8, vt::EncodeUtf8(vt::Cp437Glyph(ch), utf8));
    }
    }
    if (LineOut.size() >= 4096) FlushLine();
}

void PosixDisplay::Cleared() {
    if (!Screen.Started() || State == Mode::Full) return;
    FlushLine();
    if (LineAttr != 0x07) {
        tty::Write(Screen.Caps().Sgr0);
        LineAttr = 0x07;
        tty::MarkColoursChanged(false);
    }
    State = Mode::Full;
    Screen.Invalidate();
    tty::RawMode(true);
}

void PosixDisplay::HandBack() {
    if (!Screen.Started()) return;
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

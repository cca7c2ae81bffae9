#include "screen/text_screen.h"

#include <cstdio>
#include <cstring>

#include "platform/cp437_glyphs.h"

using platform::Sys;
namespace glyph = platform::glyph;

std::uint8_t CurrentAttr = 0x07;
bool MonoDisplay = false;

namespace {

int CursorCol = 1;
int CursorRowNo = 1;
void (*BreakHandler)() = nullptr;
bool HandlingBreak = false;

void ShowCursorPosition() { Sys().Video->PlaceCursor(CursorCol, CursorRowNo); }

void ScrollUp() {
    platform::Page& page = ActivePage();
    std::memmove(&page.Cells[0], &page.Cells[platform::PageColumns],
                 sizeof(platform::Cell) * platform::PageColumns * (platform::PageRows - 1));
    for (int c = 1; c <= platform::PageColumns; ++c) page.At(c, platform::PageRows) = {' ', CurrentAttr};
}

void LineFeed() {
    if (CursorRowNo == platform::PageRows)
        ScrollUp();
    else
        ++CursorRowNo;
}

void PutThroughCursor(std::uint8_t ch) {
    switch (ch) {
    case 13: CursorCol = 1; break;
    case 10: LineFeed(); break;
    case 8:
        if (CursorCol > 1) --CursorCol;
        break;
    case 7: break;  // the bell: nothing is stored
    default:
        ActivePage().At(CursorCol, CursorRowNo) = {ch, CurrentAttr};
        if (++CursorCol > platform::PageColumns) {
            CursorCol = 1;
            LineFeed();
        }
    }
    Sys().Video->Teletype(ch, CurrentAttr);
}

}  // namespace

platform::Page& ActivePage() { return MonoDisplay ? Sys().Video->MonoPage() : Sys().Video->ColourPage(); }

void StartTextScreen() {
    platform::VideoPage& video = *Sys().Video;
    if (!video.InTextMode()) video.SetColourTextMode();
    video.StartCursor(CursorCol, CursorRowNo);
    if (CursorCol < 1 || CursorCol > platform::PageColumns) CursorCol = 1;
    if (CursorRowNo < 1 || CursorRowNo > platform::PageRows) CursorRowNo = 1;
    Sys().Break->Watch();
}

void TakeStartAttr() { CurrentAttr = static_cast<std::uint8_t>(ActivePage().At(CursorCol, CursorRowNo).Attr & 0x7F); }

void MoveCursor(int column, int row) {
    if (column < 1 || column > platform::PageColumns || row < 1 || row > platform::PageRows) return;
    CursorCol = column;
    CursorRowNo = row;
    ShowCursorPosition();
}

int CursorColumn() { return CursorCol; }
int CursorRow() { return CursorRowNo; }

void SetBreakHandler(void (*handler)()) { BreakHandler = handler; }

void CheckBreak() {
    if (HandlingBreak || BreakHandler == nullptr) return;
    if (!Sys().Break->BreakPending()) return;
    HandlingBreak = true;
    BreakHandler();
}

void WriteText(std::string_view text) {
    CheckBreak();
    for (char c : text) PutThroughCursor(static_cast<std::uint8_t>(c));
    ShowCursorPosition();
}

void WriteChar(std::uint8_t ch) {
    char c = static_cast<char>(ch);
    WriteText(std::string_view(&c, 1));
}

void WriteNumber(std::int32_t value, int width) {
    char digits[16];
    int n = std::snprintf(digits, sizeof digits, "%*ld", width < 0 ? 0 : (width > 15 ? 15 : width),
                          static_cast<long>(value));
    WriteText(std::string_view(digits, n < 0 ? 0 : static_cast<std::size_t>(n)));
}

void EndLine() { WriteText("\r\n"); }

void ClearScreen() {
    platform::Page& page = ActivePage();
    for (platform::Cell& cell : page.Cells) cell = {' ', CurrentAttr};
    CursorCol = 1;
    CursorRowNo = 1;
    Sys().Video->Cleared();
    ShowCursorPosition();
}

void PutCell(int column, int row, std::uint8_t ch, std::uint8_t attr) {
    if (column < 1 || column > platform::PageColumns || row < 1 || row > platform::PageRows) return;
    ActivePage().At(column, row) = {ch, attr};
}

void CaptureScreen(ScreenSnapshot& snapshot) { std::memcpy(&snapshot, &ActivePage(), sizeof snapshot); }

void RestoreScreen(const ScreenSnapshot& snapshot) { std::memcpy(&ActivePage(), &snapshot, sizeof snapshot); }

void SetCursorShape(CursorShapeKind shape) {
    if (shape == CursorShapeKind::Normal)
        Sys().Cursor->SetCursorShape(6, 7);
    else
        Sys().Cursor->SetCursorShape(32, 0);
}

bool DetectMonoDisplay() { return Sys().Display->IsMonochrome(); }

void DrawBox(int width, int height, std::uint8_t fillAttr) {
    const int x = CursorCol, y = CursorRowNo;
    for (int i = x + 1; i <= x + width - 1; ++i) {
        PutCell(i, y, glyph::Horizontal, CurrentAttr);
        PutCell(i, y + height, glyph::Horizontal, CurrentAttr);
    }
    for (int j = y + 1; j <= y + height - 1; ++j) {
        PutCell(x, j, glyph::Vertical, CurrentAttr);
        PutCell(x + width, j, glyph::Vertical, CurrentAttr);
    }
    PutCell(x, y, glyph::CornerTopLeft, CurrentAttr);
    PutCell(x + width, y, glyph::CornerTopRight, CurrentAttr);
    PutCell(x, y + height, glyph::CornerBottomLeft, CurrentAttr);
    PutCell(x + width, y + height, glyph::CornerBottomRight, CurrentAttr);
    for (int j = y + 1; j <= y + height - 1; ++j)
        for (int i = x + 1; i <= x + width - 1; ++i) PutCell(i, j, ' ', fillAttr);
    CurrentAttr = fillAttr;
    MoveCursor(x + 2, y + 1);
}

void WriteCentred(std::string_view text, int centre) {
    int start = centre - static_cast<int>(text.size() / 2);
    MoveCursor(start, CursorRow());
    WriteText(text);
    EndLine();
}

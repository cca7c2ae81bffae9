#include "player/screen/page_draw.h"

#include "platform/cp437_glyphs.h"

namespace player {

namespace {

namespace glyph = platform::glyph;

void Put(platform::Page& page, int column, int row, std::uint8_t ch, std::uint8_t attr) {
    if (column < 1 || column > platform::PageColumns || row < 1 || row > platform::PageRows) return;
    page.At(column, row) = {ch, attr};
}

}  // namespace

void PutText(platform::Page& page, int column, int row, std::string_view text, std::uint8_t attr) {
    for (char c : text) Put(page, column++, row, static_cast<std::uint8_t>(c), attr);
}

void FillCells(platform::Page& page, int column, int row, int width, int height, std::uint8_t ch, std::uint8_t attr) {
    for (int r = row; r < row + height; ++r)
        for (int c = column; c < column + width; ++c) Put(page, c, r, ch, attr);
}

void DrawFrame(platform::Page& page, int column, int row, int width, int height, std::uint8_t frameAttr,
               std::uint8_t fillAttr) {
    int right = column + width - 1, bottom = row + height - 1;
    FillCells(page, column + 1, row + 1, width - 2, height - 2, ' ', fillAttr);
    FillCells(page, column + 1, row, width - 2, 1, glyph::Horizontal, frameAttr);
    FillCells(page, column + 1, bottom, width - 2, 1, glyph::Horizontal, frameAttr);
    FillCells(page, column, row + 1, 1, height - 2, glyph::Vertical, frameAttr);
    FillCells(page, right, row + 1, 1, height - 2, glyph::Vertical, frameAttr);
    Put(page, column, row, glyph::CornerTopLeft, frameAttr);
    Put(page, right, row, glyph::CornerTopRight, frameAttr);
    Put(page, column, bottom, glyph::CornerBottomLeft, frameAttr);
    Put(page, right, bottom, glyph::CornerBottomRight, frameAttr);
}

}  // namespace player

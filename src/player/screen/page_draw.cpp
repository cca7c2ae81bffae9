#include "player/screen/page_draw.h"

namespace player {

namespace {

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
    FillCells(page, column + 1, row, width - 2, 1, 196, frameAttr);
    FillCells(page, column + 1, bottom, width - 2, 1, 196, frameAttr);
    FillCells(page, column, row + 1, 1, height - 2, 179, frameAttr);
    FillCells(page, right, row + 1, 1, height - 2, 179, frameAttr);
    Put(page, column, row, 218, frameAttr);
    Put(page, right, row, 191, frameAttr);
    Put(page, column, bottom, 192, frameAttr);
    Put(page, right, bottom, 217, frameAttr);
}

}  // namespace player

#include "player/screen/page_draw.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/cp437_glyphs.h"

namespace player {

namespace {

namespace glyph = platform::glyph;

// Longest clock shown: 99:59:59; a longer song is shown as that.
constexpr double MaxClockSeconds = 99 * 3600 + 59 * 60 + 59;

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

std::string ClockText(double seconds) {
    double bounded = std::isfinite(seconds) ? std::clamp(seconds, 0.0, MaxClockSeconds) : 0.0;
    // Rounded down, so that the time shown never runs ahead of the song.
    long s = static_cast<long>(std::floor(bounded));
    char buf[32];
    if (s >= 3600)
        std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
    return buf;
}

}  // namespace player

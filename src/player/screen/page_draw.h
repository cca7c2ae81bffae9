// Writing into a platform::Page: text, fills, the shell's single-line boxes and times.
// Columns and rows from 1, as the shell counts them; whatever falls outside the page is
// dropped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/attributes.h"
#include "platform/platform.h"

namespace player {

void PutText(platform::Page& page, int column, int row, std::string_view text, std::uint8_t attr);
void FillCells(platform::Page& page, int column, int row, int width, int height, std::uint8_t ch, std::uint8_t attr);
// A frame of the given outer size, its inside filled with blanks of fillAttr.
void DrawFrame(platform::Page& page, int column, int row, int width, int height, std::uint8_t frameAttr,
               std::uint8_t fillAttr);
// "m:ss", or "h:mm:ss" from an hour on (at most 99:59:59), rounded down; 0:00 for a time
// that is not a number.
std::string ClockText(double seconds);

}  // namespace player

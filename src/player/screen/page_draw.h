// Writing into a platform::Page: text, fills and the shell's single-line boxes. Columns
// and rows from 1, as the shell counts them; whatever falls outside the page is dropped.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/attributes.h"
#include "platform/platform.h"

namespace player {

void PutText(platform::Page& page, int column, int row, std::string_view text, std::uint8_t attr);
void FillCells(platform::Page& page, int column, int row, int width, int height, std::uint8_t ch, std::uint8_t attr);
// A frame of the given outer size, its inside filled with blanks of fillAttr.
void DrawFrame(platform::Page& page, int column, int row, int width, int height, std::uint8_t frameAttr,
               std::uint8_t fillAttr);

}  // namespace player

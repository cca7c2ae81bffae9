// The page on the shell's screen, for a program that draws over it and gives back what lay
// under its drawing: QUIRNET_PAGE=<hex>, each cell's character and attribute, row by row.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace handoff {

inline constexpr std::size_t PageDigits = 4 * platform::PageRows * platform::PageColumns;

// The entry for the page: PageDigits hex digits.
std::string PageEntry(const platform::Page& page);
// The page of a QUIRNET_PAGE value; false, with page untouched, for anything but exactly
// PageDigits hex digits.
bool DecodePage(std::string_view value, platform::Page& page);
// The page handed down to this process; false when none came or it is damaged.
bool ReceivedPage(platform::Page& page);
// Takes the page out of this process's environment: it was the screen of this one start.
void DropPage();

}  // namespace handoff

#include "handoff/shell_page.h"

#include <cstdlib>
#include <iterator>

#include "handoff/entries.h"
#include "handoff/hex.h"

namespace handoff {

std::string PageEntry(const platform::Page& page) {
    std::string entry = std::string(PageVariable) + '=';
    entry.reserve(entry.size() + PageDigits);
    for (const platform::Cell& cell : page.Cells)
        for (std::uint8_t byte : {cell.Char, cell.Attr}) hex::Append(entry, byte);
    return entry;
}

bool DecodePage(std::string_view value, platform::Page& page) {
    // Every digit checked before a cell is written: a damaged page changes nothing.
    if (value.size() != PageDigits) return false;
    for (char c : value)
        if (hex::Digit(c) < 0) return false;
    auto byte = [&value](std::size_t i) {
        return static_cast<std::uint8_t>(hex::Digit(value[2 * i]) << 4 | hex::Digit(value[2 * i + 1]));
    };
    for (std::size_t i = 0; i < std::size(page.Cells); ++i)
        page.Cells[i] = platform::Cell{byte(2 * i), byte(2 * i + 1)};
    return true;
}

bool ReceivedPage(platform::Page& page) {
    const char* value = std::getenv(PageVariable);
    return value && DecodePage(value, page);
}

void DropPage() { unsetenv(PageVariable); }

}  // namespace handoff

// The hex digits the keys and the page travel in. Not for use outside the hand-off.
#pragma once

#include <cstdint>
#include <string>

namespace handoff::hex {

// The digit's value, or -1 for anything but a hex digit (either case).
int Digit(char c);
// Two upper-case digits.
void Append(std::string& text, std::uint8_t byte);

}  // namespace handoff::hex

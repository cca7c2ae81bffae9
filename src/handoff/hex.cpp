#include "handoff/hex.h"

namespace handoff::hex {

int Digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

void Append(std::string& text, std::uint8_t byte) {
    static const char Digits[] = "0123456789ABCDEF";
    text += Digits[byte >> 4];
    text += Digits[byte & 15];
}

}  // namespace handoff::hex

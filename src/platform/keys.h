// The scan codes of the extended keys: the second byte a key read gives after a 0.
// Shared by the shell's key handling and every keyboard that produces them.
#pragma once

#include <cstdint>

namespace platform::scan {

constexpr std::uint8_t F1 = 59;
constexpr std::uint8_t F10 = 68;
constexpr std::uint8_t Home = 71;
constexpr std::uint8_t Up = 72;
constexpr std::uint8_t PgUp = 73;
constexpr std::uint8_t Left = 75;
constexpr std::uint8_t Right = 77;
constexpr std::uint8_t End = 79;
constexpr std::uint8_t Down = 80;
constexpr std::uint8_t PgDn = 81;
constexpr std::uint8_t Insert = 82;
constexpr std::uint8_t Delete = 83;

}  // namespace platform::scan

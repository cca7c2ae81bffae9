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
// The cursor and paging keys with Ctrl or Alt held.
constexpr std::uint8_t CtrlLeft = 115;
constexpr std::uint8_t CtrlRight = 116;
constexpr std::uint8_t CtrlEnd = 117;
constexpr std::uint8_t CtrlPgDn = 118;
constexpr std::uint8_t CtrlHome = 119;
constexpr std::uint8_t CtrlPgUp = 132;
constexpr std::uint8_t CtrlUp = 141;
constexpr std::uint8_t CtrlDown = 145;
constexpr std::uint8_t AltHome = 151;
constexpr std::uint8_t AltUp = 152;
constexpr std::uint8_t AltPgUp = 153;
constexpr std::uint8_t AltLeft = 155;
constexpr std::uint8_t AltRight = 157;
constexpr std::uint8_t AltEnd = 159;
constexpr std::uint8_t AltDown = 160;
constexpr std::uint8_t AltPgDn = 161;

}  // namespace platform::scan

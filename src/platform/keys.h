// The bytes a key read gives: a key's own byte, or Extended and then the scan code of an
// extended key. Shared by the shell's key handling, the players and every keyboard that
// produces them.
#pragma once

#include <cstdint>

namespace platform::key {

// The first byte of an extended key: its scan code follows.
constexpr std::uint8_t Extended = 0;
constexpr std::uint8_t CtrlC = 3;
constexpr std::uint8_t Backspace = 8;
constexpr std::uint8_t Tab = 9;
constexpr std::uint8_t Enter = 13;
constexpr std::uint8_t Esc = 27;

}  // namespace platform::key

// What a terminal sends for some of them, besides the PC's own byte.
namespace platform::terminal_key {

constexpr std::uint8_t LineFeed = 10;  // Enter on a terminal that sends a line feed
constexpr std::uint8_t Delete = 127;   // Backspace on most terminals

}  // namespace platform::terminal_key

// The scan codes of the extended keys: the second byte a key read gives after Extended.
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

// What start-up remembers and decides, in one place: which kinds of song are wanted, where
// the shell started and what the user's screen held. Start-up sets it before the scan; the
// scan, the player launch and the exit sequence read it. It sits under the scan so that
// nothing below the shell needs the shell's headers.
#pragma once

#include <cstdint>

#include "platform/text.h"
#include "screen/text_screen.h"

struct ShellOptionsRecord {
    bool AdlibEnabled = true;  // ROL and MUS songs listed and played
    bool TrakEnabled = true;   // MOD modules listed and played
};

extern ShellOptionsRecord ShellOptions;
extern PathText StartDir;      // drive included, e.g. "D:\MUSIC"
extern std::uint8_t StartRow;  // 1 to 25
extern ScreenSnapshot StartScreen;

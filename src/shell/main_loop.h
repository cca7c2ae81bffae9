// The main loop: the list window around the selection, the clock while waiting, and the keys.
#pragma once

#include <cstdint>

#include "catalogue/catalogue.h"

// The catalogue, which the shell owns from the scan to the exit, and the selection in it.
extern SampleEntry* Head;
extern SampleEntry* Current;
extern SampleEntry* WindowTop;
extern std::uint8_t LastKey;

// Runs until a turn ends with Esc.
void MainLoop();
// One turn of the loop; false when it ended with Esc.
bool MainLoopTurn();
void Beep();
// A key byte, with Ctrl-Break noticed before and after the read.
std::uint8_t ReadKeyByte();

// What start-up remembers and decides, read by the other modules.
#pragma once

#include <cstdint>

#include "catalogue/scan_settings.h"
#include "screen/text_screen.h"

extern std::uint8_t StartRow;   // 1 to 25
extern ScreenSnapshot StartScreen;

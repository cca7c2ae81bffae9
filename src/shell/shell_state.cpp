#include "shell/shell_state.h"

std::uint8_t StartRow = 1;
ScreenSnapshot StartScreen;

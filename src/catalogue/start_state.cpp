#include "catalogue/start_state.h"

ShellOptionsRecord ShellOptions;
PathText StartDir;
std::uint8_t StartRow = 1;
ScreenSnapshot StartScreen;

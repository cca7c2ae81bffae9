// Whether the terminal is in the shell's alternate screen, for a program the shell starts:
// one that draws a screen of its own must not enter it a second time, or the user's cursor
// is lost.
#pragma once

#include <string>

namespace handoff {

// The entry a child finds while the shell's screen is in the alternate screen.
std::string NestedScreenEntry();
// Whether this process was started with that entry.
bool InShellsAlternateScreen();

}  // namespace handoff

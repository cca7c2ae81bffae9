// What one of our programs hands another it starts, through the program's environment:
// the DOS names the shell handed out in the working folder (so that the file a program
// opens is the file the shell listed), the keys typed ahead that the shell did not act on,
// whether the terminal is in the shell's alternate screen and the page that shows, for a
// program that draws over it, and the render folder. Every such entry is spelled here and
// nowhere else. Only the shell writes these entries; one that reached it from elsewhere is
// never passed on.
#pragma once

#include "handoff/entries.h"
#include "handoff/handed_names.h"
#include "handoff/nested_screen.h"
#include "handoff/shell_page.h"
#include "handoff/typed_ahead.h"

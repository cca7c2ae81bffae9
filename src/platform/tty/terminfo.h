// The terminal's description from its terminfo entry (the terminfo layer of ncurses:
// setupterm, tigetstr, tiparm, tputs for the padding), as the renderer's sequences.
#pragma once

#include "platform/vt/term_caps.h"

namespace posix {

// Reads the entry named by TERM for the terminal on fd; where that is missing (often so
// over ssh) a near relative (xterm-256color, xterm, vt100). False when no entry found
// can move the cursor. Writes nothing to the terminal.
// TERM=dumb is refused (false): a terminal that can only print lines. An unset or empty
// TERM is taken as "linux" on the Linux console and as "xterm" on any other terminal.
bool LoadTermCaps(int fd, vt::TermCaps& caps);
// TERM names the terminal that cannot move its cursor.
bool TermIsDumb();

}  // namespace posix

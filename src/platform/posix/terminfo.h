// The escape sequences of the terminal in use, from its terminfo entry (the terminfo
// layer of ncurses: setupterm, tigetstr, tiparm, tputs for the padding). Only the
// display reads them.
#pragma once

#include <string>

#include "platform/posix/colours.h"

namespace posix {

struct TermCaps {
    std::string Name;  // the entry in use
    // Ready to send: padding worked out; empty where the terminal has none.
    std::string Sgr0, Bold, Underline, Reverse, Clear, CursorHidden, CursorNormal;
    std::string EnterAlternate, LeaveAlternate, InsertOff, Bell, AutoMarginOff, AutoMarginOn;
    // Still to be given their parameters.
    std::string Cup, Setaf, Setab, ScrollRegion;
    bool AutoMargin = false;  // writing the last column may wrap...
    bool LateWrap = false;    // ...but only with the next character (xenl)
    ColourDepth Depth = ColourDepth::None;

    std::string MoveTo(int row, int column) const;  // both from 0
    std::string Foreground(int colour) const;
    std::string Background(int colour) const;
    std::string FullScrollRegion(int rows) const;
};

// Reads the entry named by TERM for the terminal on fd; where that is missing (often so
// over ssh) a near relative (xterm-256color, xterm, vt100). False when no entry found
// can move the cursor. Writes nothing to the terminal.
bool LoadTermCaps(int fd, TermCaps& caps);

}  // namespace posix

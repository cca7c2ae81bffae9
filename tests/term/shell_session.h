// The shell in a real terminal: a sandbox of its own folders, and waits for its screens.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pty_harness.h"
#include "shell_texts.h"

namespace term {

inline constexpr std::string_view ShellTitle = shelltext::Title;

// The shell program of this build.
std::string ShellPath();

// Drive C, the working folder and HOME are empty temporary folders, so that nothing of the
// user's is read; a test may fill them before it starts the shell.
class ShellSandbox {
public:
    ShellSandbox();
    const std::string& DriveC() const { return driveC_; }
    const std::string& Work() const { return work_; }
    const std::string& Home() const { return home_; }
    // The shell with `args`, its cwd the working folder, in an 80x25 xterm-256color terminal.
    StartOptions Options(std::vector<std::string> args = {}) const;

private:
    TempDir root_;
    std::string driveC_, work_, home_;
};

// The PC colour (0 to 15) that a terminal colour shows: ANSI indexes 0 to 15 with red and blue
// swapped, any other colour the nearest of the 16 by RGB; -1 for the terminal's default.
int CgaColour(const Colour& c);
// Background in the high four bits, foreground in the low four; -1 if either is a default.
int CgaAttr(const Cell& c);

// Screen row 2 (row 1 counted from 0) carries the title in columns 17 to 65.
bool ShowsShellTitle(const PtyTerminal& t);
bool WaitForShellTitle(PtyTerminal& t, Millis timeout = DefaultWait);
// Row 5 shows "INSTRUCTIONS" from column 42 once the catalogue is built.
bool WaitForStatusHeadings(PtyTerminal& t, Millis timeout = DefaultWait);

}  // namespace term

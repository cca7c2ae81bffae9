// Start-up, the command line with its help text, and the orderly exit.
#pragma once

#include <string_view>

#include "platform/text.h"

// The program entry over the services in force; returns the exit code.
int ShellMain();

// Reads the switches; true when the help text was asked for (and has been written).
bool ReadCommandLine();
// Whether ReadCommandLine would write the help text; reads nothing else and writes nothing.
bool HelpRequested();
void WriteHelpText();
// The program's name for the help text: the file part of its path, up to the first dot, 8 at most.
Text<8> ProgramName(std::string_view programPath);
void ExitSequence();
// Ctrl-Break noticed at a text write or key read: ends the program with 255.
[[noreturn]] void HandleCtrlBreak();

// The shell without a controlling terminal: a help request is answered on standard output,
// anything else ends with a one-line message and exit code 1.
#pragma once

namespace posix {

// shellMain runs only when helpRequested (which reads the command line through the
// services) says the help text was asked for; it then writes the help text as plain lines.
int RunWithoutTerminal(int argc, char** argv, int (*shellMain)(), bool (*helpRequested)());

}  // namespace posix

// The shell without a controlling terminal (or on one that cannot show a screen): a help request is answered on standard output,
// anything else ends with a one-line message and exit code 1.
#pragma once

namespace posix {

// shellMain runs only when helpRequested (which reads the command line through the
// services) says the help text was asked for; it then writes the help text as plain lines.
// why is the message's text after "quirnet: ".
int RunWithoutTerminal(int argc, char** argv, int (*shellMain)(), bool (*helpRequested)(),
                       const char* why = "no controlling terminal");

}  // namespace posix

// The posix services assembled, and the process around the shell: --help and --version
// are answered before the terminal is taken; without a controlling terminal only a help
// request is answered (RunWithoutTerminal).
#pragma once

namespace posix {

// helpRequested: whether the command line, read through the services, asks for help.
int RunShell(int argc, char** argv, int (*shellMain)(), bool (*helpRequested)());

}  // namespace posix

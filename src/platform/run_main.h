// The process around the shell, as the back end chosen by the build runs it: its
// services assembled, the terminal taken (or not), then the shell's main. Each back end
// defines it once.
#pragma once

namespace platform {

// helpRequested: whether the command line, read through the services, asks for help.
int RunMain(int argc, char** argv, int (*shellMain)(), bool (*helpRequested)());

}  // namespace platform

// The shell over Linux and its terminal.
#include "platform/posix/posix_platform.h"
#include "shell/startup.h"

int main(int argc, char** argv) { return posix::RunShell(argc, argv, ShellMain, HelpRequested); }

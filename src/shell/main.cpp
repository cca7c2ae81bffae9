// The shell over the back end the build chose.
#include "platform/run_main.h"
#include "shell/startup.h"

int main(int argc, char** argv) { return platform::RunMain(argc, argv, ShellMain, HelpRequested); }

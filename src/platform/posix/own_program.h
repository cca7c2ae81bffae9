// The running program's own file and the folder of its helpers, each found once.
#pragma once

#include <string>

namespace posix {

// The running program's file as /proc/self/exe names it; empty when /proc cannot tell.
const std::string& OwnProgramFile();

// Where the programs that come with this one lie (quirnet-cmd, quirnet-player): the
// program's own folder where it holds them, as a build folder does, else the installed
// helpers' folder relative to it. Empty when the program's file is unknown.
const std::string& HelperFolder();

}  // namespace posix

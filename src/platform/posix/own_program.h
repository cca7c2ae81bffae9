// The running program's own file and the folder of its helpers, each found once.
#pragma once

#include <string>

namespace posix {

// The running program's file as /proc/self/exe names it; empty when /proc cannot tell.
const std::string& OwnProgramFile();

// Where the programs that come with this one lie (quirnet-cmd, quirnet-player): the
// installed helpers' folder, found relative to the program's own folder, or else the
// program's own folder, as in a build folder. Empty when the program's file is unknown.
const std::string& HelperFolder();

}  // namespace posix

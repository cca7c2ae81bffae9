#include "platform/posix/own_program.h"

#include <climits>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

// QUIRNET_HELPERS_FROM_BIN: the helpers' folder as the install rules lay it out,
// relative to the folder of quirnet.
#ifndef QUIRNET_HELPERS_FROM_BIN
#error "the build gives QUIRNET_HELPERS_FROM_BIN"
#endif

namespace posix {

namespace {

std::string ReadOwnProgramFile() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf) return "";
    return std::string(buf, static_cast<std::size_t>(n));
}

std::string FindHelperFolder() {
    const std::string& self = OwnProgramFile();
    std::size_t slash = self.rfind('/');
    if (slash == std::string::npos) return "";
    std::string own = slash == 0 ? "/" : self.substr(0, slash);
    // A build folder holds the helpers beside the program; an installed bin/ never does.
    struct stat st {};
    if (stat((own + "/quirnet-cmd").c_str(), &st) == 0) return own;
    // /proc names the file with no link in its path, so ".." can be taken lexically.
    std::string installed = std::filesystem::path(own + "/" QUIRNET_HELPERS_FROM_BIN).lexically_normal().string();
    while (installed.size() > 1 && installed.back() == '/') installed.pop_back();
    return installed;
}

}  // namespace

const std::string& OwnProgramFile() {
    static const std::string file = ReadOwnProgramFile();
    return file;
}

const std::string& HelperFolder() {
    static const std::string folder = FindHelperFolder();
    return folder;
}

}  // namespace posix

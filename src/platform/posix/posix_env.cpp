#include "platform/posix/posix_env.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/posix/own_program.h"

extern char** environ;

namespace posix {

namespace {

constexpr std::string_view InterpreterName = "quirnet-cmd";

std::string DosPathList(PosixFiles& files, std::string_view list) {
    std::string dos;
    bool first = true;
    std::size_t i = 0;
    while (i <= list.size()) {
        std::size_t j = list.find(':', i);
        if (j == std::string_view::npos) j = list.size();
        std::string_view folder = list.substr(i, j - i);
        i = j + 1;
        if (folder.empty()) continue;  // the current folder, which every search takes first anyway
        if (!first) dos += ';';
        dos += files.DosPathOf(std::string(folder)).View();
        first = false;
    }
    return dos;
}

}  // namespace

std::string BundledInterpreter() {
    const std::string& folder = HelperFolder();
    if (folder.empty()) return "";
    return (folder == "/" ? folder : folder + "/") + std::string(InterpreterName);
}

PosixEnvironment::PosixEnvironment(PosixFiles& files, char** envp) {
    if (!envp) envp = environ;
    bool haveComspec = false;
    for (char** e = envp; e && *e; ++e) {
        std::string_view entry(*e);
        Child.emplace_back(entry);
        if (entry.substr(0, 8) == "COMSPEC=") haveComspec = true;
        if (entry.substr(0, 5) == "PATH=")
            Entries.push_back("PATH=" + DosPathList(files, entry.substr(5)));
        else
            Entries.emplace_back(entry);
    }
    if (haveComspec) return;
    std::string interpreter = BundledInterpreter();
    if (interpreter.empty()) return;
    Child.push_back("COMSPEC=" + interpreter);
    // The shell keeps 79 characters of a path, and the helpers' folder may lie deeper than
    // that: the shell names the interpreter through a descriptor of its folder, which
    // resolves when the program is started and is closed in the program itself.
    HelperFolderFd = open(HelperFolder().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (HelperFolderFd >= 0)
        Entries.push_back("COMSPEC=/proc/self/fd/" + std::to_string(HelperFolderFd) + "/" +
                          std::string(InterpreterName));
    else
        Entries.push_back("COMSPEC=" + files.DosPathOf(interpreter).Str());
}

PosixEnvironment::~PosixEnvironment() {
    if (HelperFolderFd >= 0) close(HelperFolderFd);
}

}  // namespace posix

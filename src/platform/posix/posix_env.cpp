#include "platform/posix/posix_env.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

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

// The list with each relative folder (the current folder's "" aside) put under the
// working folder of now.
std::string AbsoluteFolders(std::string_view list) {
    std::string out;
    std::string cwd;
    std::size_t i = 0;
    while (i <= list.size()) {
        std::size_t j = list.find(':', i);
        if (j == std::string_view::npos) j = list.size();
        std::string_view folder = list.substr(i, j - i);
        if (i > 0) out += ':';
        i = j + 1;
        if (!folder.empty() && folder[0] != '/') {
            if (cwd.empty()) {
                std::error_code ec;
                cwd = std::filesystem::current_path(ec).string();
                if (ec || cwd.empty()) cwd = ".";
            }
            out += cwd;
            out += '/';
        }
        out += folder;
    }
    return out;
}

}  // namespace

std::string BundledInterpreter() {
    const std::string& folder = HelperFolder();
    if (folder.empty()) return "";
    return (folder == "/" ? folder : folder + "/") + std::string(InterpreterName);
}

PosixEnvironment::PosixEnvironment(PosixFiles& files, char** envp) : Files(files) {
    if (!envp) envp = environ;
    for (char** e = envp; e && *e; ++e) {
        std::string_view entry(*e);
        Child.emplace_back(entry);
        if (entry.substr(0, 8) == "COMSPEC=") HaveComspec = true;
        const bool path = entry.substr(0, 5) == "PATH=";
        // Read later, from another working folder: relative folders are the start's.
        Entries.push_back(path ? "PATH=" + AbsoluteFolders(entry.substr(5)) : std::string(entry));
        HostPath.push_back(path);
    }
}

void PosixEnvironment::AddComspec() {
    ComspecAdded = true;
    if (HaveComspec) return;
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
        Entries.push_back("COMSPEC=" + Files.DosPathOf(interpreter).Str());
}

std::size_t PosixEnvironment::EntryCount() {
    if (!ComspecAdded) AddComspec();
    return Entries.size();
}

std::string_view PosixEnvironment::Entry(std::size_t index) {
    if (!ComspecAdded) AddComspec();
    if (index < HostPath.size() && HostPath[index]) {
        HostPath[index] = false;
        Entries[index] = "PATH=" + DosPathList(Files, std::string_view(Entries[index]).substr(5));
    }
    return Entries[index];
}

const std::vector<std::string>& PosixEnvironment::ChildEntries() {
    if (!ComspecAdded) AddComspec();
    return Child;
}

PosixEnvironment::~PosixEnvironment() {
    if (HelperFolderFd >= 0) close(HelperFolderFd);
}

}  // namespace posix

// quirnet-cmd /c PROGRAM [ARG ...] [> FILE] [>> FILE] [< FILE]
// The command interpreter the shell starts its players through. It never hands anything
// to a shell: the program is found by its DOS name and started directly. A name the shell
// handed down for this folder (see handoff/handed_names.h) means the file it listed; the keys
// typed ahead and the shell's page go on to the program.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dosnames/dos_folder.h"
#include "dosnames/shown_text.h"
#include "handoff/handed_names.h"
#include "quirnet-cmd/cmd_tail.h"

namespace {

bool IsExecutableFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

using Names = handoff::Names;

// The current folder first, by the name the shell handed down, then by DOS name and host
// name; then the host PATH, by the name as given.
std::string FindProgram(const std::string& name, const std::vector<std::string>& here, const Names& given) {
    if (name.find('/') != std::string::npos) return name;
    std::string entry = handoff::HandedDown(given, name);
    if (entry.empty()) entry = dosname::EntryNamed(here, name);
    if (!entry.empty()) return "./" + entry;
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t colon = dirs.find(':', start);
        if (colon == std::string::npos) colon = dirs.size();
        std::string dir = dirs.substr(start, colon - start);
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
        if (IsExecutableFile(candidate)) return candidate;
        start = colon + 1;
    }
    return {};
}

// A word of the tail as the host knows it: NUL is the null device, a name the shell handed
// down is the file it stood for (gone or not: never another file), a DOS name of an entry
// here is that entry's host name, anything else stays as it is.
std::string HostWord(const std::string& word, const std::vector<std::string>& here, const Names& given) {
    if (cmd::IsNulDevice(word)) return "/dev/null";
    std::string entry = handoff::HandedDown(given, word);
    if (entry.empty()) entry = dosname::EntryNamed(here, word);
    return entry.empty() ? word : entry;
}

// What a redirection may not use, for its message; empty for a regular file.
std::string NotAFile(const struct stat& st) {
    if (S_ISREG(st.st_mode)) return {};
    if (S_ISDIR(st.st_mode)) return "is a folder";
    if (S_ISFIFO(st.st_mode)) return "is a FIFO";
    if (S_ISSOCK(st.st_mode)) return "is a socket";
    return "is a device";
}

// Opens a redirection without ever waiting (a FIFO with no writer would block the open for
// good) and takes only a regular file, or NUL; a file for output is emptied only once it is
// known to be one. False with why set.
bool Redirect(const std::string& file, bool nul, bool output, bool append, int target, std::string& why) {
    int flags = output ? O_WRONLY | O_CREAT | (append ? O_APPEND : 0) : O_RDONLY;
    const char* const onlyFiles = ": a redirection takes a file or NUL";
    int fd = open(file.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    struct stat st;
    if (fd < 0) {
        // A FIFO without a reader, a folder opened for writing: said as what they are.
        const int error = errno;
        why = !nul && stat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode) ? NotAFile(st) + onlyFiles
                                                                           : std::strerror(error);
        return false;
    }
    bool ok = fstat(fd, &st) == 0;
    if (!ok) why = std::strerror(errno);
    if (ok && !nul) {
        why = NotAFile(st);
        ok = why.empty();
        if (!ok) why += onlyFiles;
    }
    if (ok && output && !append && !nul && ftruncate(fd, 0) != 0) ok = false, why = std::strerror(errno);
    // The program reads and writes it as it would a file it opened itself.
    if (ok) ok = fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0 && dup2(fd, target) >= 0;
    if (!ok && why.empty()) why = std::strerror(errno);
    close(fd);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    cmd::CmdTail tail = cmd::ParseTail(words);
    if (!tail.Error.empty()) {
        std::fprintf(stderr, "quirnet-cmd: %s\n", dosname::ShownText(tail.Error).c_str());
        return 1;
    }

    std::vector<std::string> here = dosname::FolderEntries(".");
    const Names given = handoff::ReceivedNames();
    // They are this folder's names, for this run only.
    handoff::DropNames();
    std::string program = FindProgram(tail.Program, here, given);
    if (program.empty()) {
        std::fprintf(stderr, "quirnet-cmd: %s: program not found\n", dosname::ShownText(tail.Program).c_str());
        return 1;
    }

    struct Redirection {
        const std::string& Word;
        bool Output;
        int Target;
    };
    for (const Redirection& r :
         {Redirection{tail.InputFile, false, STDIN_FILENO}, Redirection{tail.OutputFile, true, STDOUT_FILENO}}) {
        if (r.Word.empty()) continue;
        std::string why;
        if (!Redirect(HostWord(r.Word, here, given), cmd::IsNulDevice(r.Word), r.Output, tail.Append, r.Target, why)) {
            std::fprintf(stderr, "quirnet-cmd: %s: %s\n", dosname::ShownText(r.Word).c_str(), why.c_str());
            return 1;
        }
    }

    std::vector<std::string> args;
    args.push_back(program);
    for (const std::string& a : tail.Args) args.push_back(HostWord(a, here, given));
    std::vector<char*> av;
    for (std::string& a : args) av.push_back(a.data());
    av.push_back(nullptr);
    execv(program.c_str(), av.data());
    std::fprintf(stderr, "quirnet-cmd: cannot run %s: %s\n", dosname::ShownText(tail.Program).c_str(),
                 std::strerror(errno));
    return 1;
}

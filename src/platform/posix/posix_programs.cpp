#include "platform/posix/posix_programs.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/posix/posix_env.h"

extern char** environ;

namespace posix {

PosixPrograms::PosixPrograms(PosixFiles& files, ChildTerminal& terminal) : Files(files), Terminal(terminal) {}

std::vector<std::string> PosixPrograms::SplitTail(std::string_view tail) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < tail.size()) {
        std::size_t start = tail.find_first_not_of(" \t", i);
        if (start == std::string_view::npos) break;
        std::size_t end = tail.find_first_of(" \t", start);
        if (end == std::string_view::npos) end = tail.size();
        words.emplace_back(tail.substr(start, end - start));
        i = end;
    }
    return words;
}

int PosixPrograms::RunProgram(const PathText& path, const platform::TailText& tail) {
    if (path.Empty()) return FileNotFound;
    std::string host = path.At(0) == '/' ? path.Str() : Files.HostPathOf(path.View());
    if (host.empty()) return FileNotFound;

    // Everything the child needs is built here: between fork and exec it only makes
    // async-signal-safe calls.
    std::vector<std::string> args = SplitTail(tail.View());
    args.insert(args.begin(), host);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // What is listed is what is played: the names the file service handed out here go
    // first in the child's environment, before any the shell inherited.
    std::vector<std::string> names = Files.NamesForProgram(args);

    std::vector<std::string> extra;
    std::vector<char*> envp;
    for (std::string& n : names) envp.push_back(n.data());
    bool haveComspec = false;
    for (char** e = environ; e && *e; ++e) {
        if (std::strncmp(*e, "COMSPEC=", 8) == 0) haveComspec = true;
        envp.push_back(*e);
    }
    if (!haveComspec) {
        std::string interpreter = BundledInterpreter();
        if (!interpreter.empty()) extra.push_back("COMSPEC=" + interpreter);
    }
    for (std::string& x : extra) envp.push_back(x.data());
    envp.push_back(nullptr);

    pid_t pid = fork();
    if (pid < 0) return CannotStart;
    if (pid == 0) {
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        sigemptyset(&dfl.sa_mask);
        for (int sig : {SIGINT, SIGQUIT, SIGPIPE}) sigaction(sig, &dfl, nullptr);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // A child started with 0, 1 or 2 closed would find its own files there.
        for (int fd = 0; fd <= 2; ++fd)
            if (fcntl(fd, F_GETFD) < 0) {
                int null = open("/dev/null", O_RDWR);
                if (null >= 0 && null != fd) {
                    dup2(null, fd);
                    close(null);
                }
            }
        execve(argv[0], argv.data(), envp.data());
        _exit(ExecFailed);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return CannotStart;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return CannotStart;
}

void PosixPrograms::HandOverVectors() { Terminal.SuspendForChild(); }

void PosixPrograms::TakeBackVectors() { Terminal.ResumeAfterChild(); }

}  // namespace posix

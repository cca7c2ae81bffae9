#include "platform/posix/posix_programs.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "handoff/hand_off.h"

namespace posix {

PosixPrograms::PosixPrograms(PosixFiles& files, ChildTerminal& terminal, PosixEnvironment& env)
    : Files(files), Terminal(terminal), Env(env) {
    if (char* cwd = getcwd(nullptr, 0)) {
        StartFolder = cwd;
        free(cwd);
    }
}

std::string PosixPrograms::ChildEntry(const std::string& entry, const std::string& startFolder) {
    if (!handoff::IsEntryOf(entry, handoff::RenderFolderVariable)) return entry;
    const std::string name = std::string(handoff::RenderFolderVariable) + '=';
    const std::string value = entry.substr(name.size());
    if (value.empty() || value[0] == '/' || startFolder.empty()) return entry;
    return name + startFolder + (startFolder == "/" ? "" : "/") + value;
}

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

namespace {

// Between fork and exec: async-signal-safe calls only. The child leads a process group of
// its own and holds the terminal's foreground, so that the keyboard's signals are its alone.
// failed: a close-on-exec pipe that hears of a failed exec (its errno), and nothing of one
// that succeeded.
[[noreturn]] void ExecChild(char* const* argv, char* const* envp, int terminal, int failed) {
    setpgid(0, 0);
    // Also here, so that the child never reads the terminal from the background.
    if (terminal >= 0) tcsetpgrp(terminal, getpid());
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU}) sigaction(sig, &dfl, nullptr);
    // The shell's handlers (which hand its terminal back) must not run here before exec.
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction now {};
        if (sigaction(sig, nullptr, &now) == 0 && now.sa_handler != SIG_IGN && now.sa_handler != SIG_DFL)
            sigaction(sig, &dfl, nullptr);
    }
    // Ctrl-\ ends the child without a core file in the song's folder.
    struct rlimit noCore {
        0, 0
    };
    getrlimit(RLIMIT_CORE, &noCore);
    noCore.rlim_cur = 0;
    setrlimit(RLIMIT_CORE, &noCore);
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
    execve(argv[0], argv, envp);
    const int error = errno;
    (void)!write(failed, &error, sizeof error);
    _exit(PosixPrograms::ExecFailed);
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

}  // namespace

std::vector<std::string> PosixPrograms::ChildEnvironment(const std::vector<std::string>& args) {
    // What is listed is what is played: the names the file service handed out here go
    // first in the child's environment.
    std::vector<std::string> out = Files.NamesForProgram(args);
    // Only the shell says which names it handed out, which keys wait, whether its screen is in the
    // alternate screen and what that shows.
    for (const std::string& e : Env.ChildEntries()) {
        if (handoff::IsHandOffEntry(e)) continue;
        out.push_back(ChildEntry(e, StartFolder));
    }
    if (Terminal.InAlternateScreen()) {
        out.push_back(handoff::NestedScreenEntry());
        if (!ShellPage.empty()) out.push_back(ShellPage);
    }
    if (std::string keys = handoff::KeysEntry(TypedAhead); !keys.empty()) out.push_back(std::move(keys));
    return out;
}

int PosixPrograms::RunProgram(const PathText& path, const platform::TailText& tail) {
    if (path.Empty()) return FileNotFound;
    std::string host = path.At(0) == '/' ? path.Str() : Files.HostPathOf(path.View());
    if (host.empty()) return FileNotFound;

    // Everything the child needs is built before the fork. The keys that wait go to the
    // program, as they would wait in the PC's one keyboard buffer for whoever reads next.
    TypedAhead += Terminal.TakeTypedAhead();
    std::vector<std::string> args = SplitTail(tail.View());
    args.insert(args.begin(), host);
    std::vector<std::string> entries = ChildEnvironment(args);
    std::vector<char*> argv = Pointers(args);
    std::vector<char*> envp = Pointers(entries);

    // Until the terminal knows the child's group, no signal may end the shell and leave
    // the child behind.
    const int terminal = Terminal.ForegroundTerminal();
    int failed[2];
    if (pipe2(failed, O_CLOEXEC) != 0) return CannotStart;
    sigset_t all, old;
    sigfillset(&all);
    sigprocmask(SIG_SETMASK, &all, &old);
    pid_t pid = fork();
    if (pid < 0) {
        sigprocmask(SIG_SETMASK, &old, nullptr);
        close(failed[0]);
        close(failed[1]);
        return CannotStart;
    }
    if (pid == 0) ExecChild(argv.data(), envp.data(), terminal, failed[1]);
    close(failed[1]);
    setpgid(pid, pid);
    Terminal.ChildStarted(pid, terminal >= 0);
    sigprocmask(SIG_SETMASK, &old, nullptr);
    // The keys held for the program are its own once it runs; when it could not be started
    // they stay, and TakeBackVectors gives them back to the shell.
    int error = 0;
    ssize_t heard;
    do heard = read(failed[0], &error, sizeof error);
    while (heard < 0 && errno == EINTR);
    close(failed[0]);
    if (heard <= 0) TypedAhead.clear();
    return WaitForChild(pid);
}

int PosixPrograms::WaitForChild(pid_t pid) {
    int status = 0;
    for (;;) {
        if (waitpid(pid, &status, WUNTRACED) < 0) {
            if (errno == EINTR) continue;
            Terminal.ChildEnded();
            return CannotStart;
        }
        if (!WIFSTOPPED(status)) break;
        Terminal.ChildStopped();
    }
    Terminal.ChildEnded();
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return CannotStart;
}

void PosixPrograms::HandOverVectors() {
    // Taken while the shell still reads the terminal: once it is cooked, what the shell had
    // read already would be lost to the program.
    TypedAhead += Terminal.TakeTypedAhead();
    Terminal.SuspendForChild();
    // What the terminal shows now: a player's box over it gives back these cells.
    platform::Page page;
    ShellPage = Terminal.PageOnDisplay(page) ? handoff::PageEntry(page) : std::string();
}

void PosixPrograms::TakeBackVectors() {
    Terminal.ResumeAfterChild();
    ShellPage.clear();
    // No program took them: they wait for the shell as before.
    if (!TypedAhead.empty()) Terminal.GiveBackTypedAhead(TypedAhead);
    TypedAhead.clear();
}

}  // namespace posix

// The one way the tests start a program and wait for it: a child in a session of its own,
// its outputs captured or given descriptors, with a time limit.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace toolrun {

// The environment of the test with some variables set (or, with an empty value, removed).
inline std::vector<std::string> EnvWith(const std::map<std::string, std::string>& changes) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        if (!changes.count(name)) env.push_back(entry);
    }
    for (const auto& [name, value] : changes)
        if (!value.empty()) env.push_back(name + "=" + value);
    return env;
}

struct ToolRun {
    int Status = -1;  // as waitpid reports it
    std::string Out, Err;
    bool Exited(int code) const { return WIFEXITED(Status) && WEXITSTATUS(Status) == code; }
    bool Failed() const { return !WIFEXITED(Status) || WEXITSTATUS(Status) != 0; }
};

inline std::vector<char*> CStrings(std::vector<std::string>& v) {
    std::vector<char*> out;
    for (std::string& s : v) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// The one way the tests start a program: in folder cwd, in a session of its own; its 0, 1
// and 2 are the descriptors given, or, where terminal names one, that terminal, made its
// controlling terminal. The child closes closeInChild first (the parent's pipe ends). With a
// deathSignal it gets that signal when the test process ends, however it ends.
inline pid_t StartChild(const std::string& cwd, const std::string& program, std::vector<std::string> argv,
                        std::vector<std::string> env, const std::string& terminal, int in, int out, int err,
                        std::vector<int> closeInChild = {}, int deathSignal = 0) {
    std::vector<char*> av = CStrings(argv), ev = CStrings(env);
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid != 0) return pid;
    if (deathSignal != 0 && (prctl(PR_SET_PDEATHSIG, deathSignal) != 0 || getppid() != parent)) _exit(125);
    setsid();
    for (int fd : closeInChild) close(fd);
    if (!terminal.empty()) {
        int fd = open(terminal.c_str(), O_RDWR);
        ioctl(fd, TIOCSCTTY, 0);
        in = out = err = fd;
    }
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    execve(program.c_str(), av.data(), ev.data());
    _exit(127);
}

// Runs program with argv in folder cwd, in a session of its own (so without a controlling
// terminal), standard input from /dev/null; gives up after timeoutMs and kills it. Given
// termAfterMs, it is sent SIGTERM once that time has passed.
inline ToolRun RunTool(const std::string& cwd, const std::string& program, std::vector<std::string> argv,
                       std::vector<std::string> env = EnvWith({}), int timeoutMs = 60000, int termAfterMs = -1) {
    ToolRun run;
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return run;
    int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    pid_t pid = StartChild(cwd, program, std::move(argv), std::move(env), "", null, out[1], err[1], {out[0], err[0]});
    close(null);
    close(out[1]);
    close(err[1]);
    auto started = std::chrono::steady_clock::now();
    auto deadline = started + std::chrono::milliseconds(timeoutMs);
    auto termAt = started + std::chrono::milliseconds(termAfterMs);
    bool outOpen = true, errOpen = true, termed = termAfterMs < 0;
    while (outOpen || errOpen) {
        pollfd fds[2] = {{outOpen ? out[0] : -1, POLLIN, 0}, {errOpen ? err[0] : -1, POLLIN, 0}};
        auto now = std::chrono::steady_clock::now();
        if (!termed && now >= termAt) {
            kill(pid, SIGTERM);
            termed = true;
        }
        auto until = termed ? deadline : std::min(deadline, termAt);
        int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count());
        if (now >= deadline) {
            kill(pid, SIGKILL);
            break;
        }
        int ready = poll(fds, 2, std::max(left, 0));
        if (ready == 0) continue;
        char buf[4096];
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = read(i == 0 ? out[0] : err[0], buf, sizeof buf);
            if (n > 0)
                (i == 0 ? run.Out : run.Err).append(buf, static_cast<std::size_t>(n));
            else
                (i == 0 ? outOpen : errOpen) = false;
        }
    }
    close(out[0]);
    close(err[0]);
    waitpid(pid, &run.Status, 0);
    return run;
}

}  // namespace toolrun

// Running the built outside programs from the tests: temporary folders, a child with its
// outputs captured and no controlling terminal, a child on a pseudo-terminal, WAV loudness.
#pragma once

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "wav.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "temp_folder.h"

#ifndef QUIRNET_BUILD_DIR
#error "the tests need QUIRNET_BUILD_DIR"
#endif

extern char** environ;

namespace toolrun {

inline std::string Tool(const std::string& name) { return std::string(QUIRNET_BUILD_DIR) + "/" + name; }

using TempDir = testutil::TempFolder;

inline void WriteFile(const std::string& path, const std::string& bytes, mode_t mode = 0644) {
    std::ofstream(path, std::ios::binary) << bytes;
    chmod(path.c_str(), mode);
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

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
// controlling terminal. The child closes closeInChild first (the parent's pipe ends).
inline pid_t StartChild(const std::string& cwd, const std::string& program, std::vector<std::string> argv,
                        std::vector<std::string> env, const std::string& terminal, int in, int out, int err,
                        std::vector<int> closeInChild = {}) {
    std::vector<char*> av = CStrings(argv), ev = CStrings(env);
    pid_t pid = fork();
    if (pid != 0) return pid;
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
// terminal), standard input from /dev/null; gives up after timeoutMs and kills it.
inline ToolRun RunTool(const std::string& cwd, const std::string& program, std::vector<std::string> argv,
                   std::vector<std::string> env = EnvWith({}), int timeoutMs = 60000) {
    ToolRun run;
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return run;
    int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    pid_t pid = StartChild(cwd, program, std::move(argv), std::move(env), "", null, out[1], err[1], {out[0], err[0]});
    close(null);
    close(out[1]);
    close(err[1]);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool outOpen = true, errOpen = true;
    while (outOpen || errOpen) {
        pollfd fds[2] = {{outOpen ? out[0] : -1, POLLIN, 0}, {errOpen ? err[0] : -1, POLLIN, 0}};
        int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        deadline - std::chrono::steady_clock::now()).count());
        if (left <= 0 || poll(fds, 2, left) == 0) {
            kill(pid, SIGKILL);
            break;
        }
        char buf[4096];
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = read(i == 0 ? out[0] : err[0], buf, sizeof buf);
            if (n > 0) (i == 0 ? run.Out : run.Err).append(buf, static_cast<std::size_t>(n));
            else (i == 0 ? outOpen : errOpen) = false;
        }
    }
    close(out[0]);
    close(err[0]);
    waitpid(pid, &run.Status, 0);
    return run;
}

// A program on a pseudo-terminal that is its controlling terminal, as under the shell.
struct PtyChild {
    int Master = -1;
    int Slave = -1;  // kept open here to read the terminal's modes
    pid_t Pid = -1;

    bool Start(const std::string& cwd, const std::string& program, std::vector<std::string> argv,
               std::vector<std::string> env) {
        Master = posix_openpt(O_RDWR | O_NOCTTY);
        if (Master < 0 || grantpt(Master) != 0 || unlockpt(Master) != 0) return false;
        std::string name = ptsname(Master);
        Slave = open(name.c_str(), O_RDWR | O_NOCTTY);
        if (Slave < 0) return false;
        Pid = StartChild(cwd, program, std::move(argv), std::move(env), name, -1, -1, -1, {Master, Slave});
        return Pid > 0;
    }
    termios Modes() const {
        termios t{};
        tcgetattr(Slave, &t);
        return t;
    }
    void Type(const std::string& bytes) const {
        ssize_t n = write(Master, bytes.data(), bytes.size());
        (void)n;
    }
    // Whatever the program wrote on the terminal, so that it never blocks on a full one.
    void Drain() const {
        char buf[1024];
        pollfd p{Master, POLLIN, 0};
        while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN) && read(Master, buf, sizeof buf) > 0) {
        }
    }
    // True once the program ended within the time; Status as waitpid reports it.
    bool WaitEnd(int ms, int& status) {
        for (int waited = 0; waited <= ms; waited += 10) {
            Drain();
            if (waitpid(Pid, &status, WNOHANG) == Pid) {
                Pid = -1;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    ~PtyChild() {
        if (Pid > 0) {
            kill(Pid, SIGKILL);
            waitpid(Pid, nullptr, 0);
        }
        if (Slave >= 0) close(Slave);
        if (Master >= 0) close(Master);
    }
};

// Waits until a condition holds, up to ms milliseconds.
template <typename F>
bool WaitFor(int ms, F condition) {
    for (int waited = 0; waited <= ms; waited += 10) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

using testwav::MeasureWav;
using testwav::WavLoudness;

inline std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace toolrun

// Starting and ending the processes of the tests' private sound servers, and asking them
// through pactl.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "child_run.h"

namespace testpulse {

inline constexpr int Rate = 48000;

using EnvChanges = std::vector<std::pair<std::string, std::string>>;

// The program's path on PATH; the name itself when it is not there.
inline std::string FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    for (std::size_t at = 0; at <= dirs.size();) {
        std::size_t end = std::min(dirs.find(':', at), dirs.size());
        std::string candidate = dirs.substr(at, end - at) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        at = end + 1;
    }
    return name;
}

// A program found on PATH, started with these variables changed (an empty value removes one)
// and its outputs going to the descriptors given, or where one is -1, to /dev/null. It is
// ended with the test process, also when that is killed or crashes, so that no server outlives
// its tests.
inline pid_t Spawn(std::vector<std::string> argv, const EnvChanges& env, int stdoutFd, int stderrFd = -1) {
    std::string program = FindProgram(argv[0]);
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    pid_t pid = toolrun::StartChild(
        ".", program, std::move(argv), toolrun::EnvWith(std::map<std::string, std::string>(env.begin(), env.end())), "",
        null, stdoutFd >= 0 ? stdoutFd : null, stderrFd >= 0 ? stderrFd : null, {}, SIGKILL);
    close(null);
    return pid;
}

inline void EndProcess(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

// What pactl printed, and whether it succeeded.
struct PactlAnswer {
    bool Ok = false;
    std::string Out;
};

inline PactlAnswer Pactl(std::vector<std::string> args, const EnvChanges& env) {
    args.insert(args.begin(), "pactl");
    toolrun::ToolRun run =
        toolrun::RunTool(".", FindProgram("pactl"), std::move(args),
                         toolrun::EnvWith(std::map<std::string, std::string>(env.begin(), env.end())), 5000);
    return {run.Exited(0), run.Out};
}

// Asks until the answer pleases, for at most ms.
template <typename Pleased>
bool PactlUntil(const std::vector<std::string>& args, const EnvChanges& env, Pleased pleased, int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
        PactlAnswer a = Pactl(args, env);
        if (a.Ok && pleased(a.Out)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

// Whether the file appears within ms; false at once when the process meant to make it ends.
inline bool WaitForFile(const std::string& path, pid_t& maker, int ms) {
    for (int i = 0; i < ms / 10; ++i) {
        if (access(path.c_str(), F_OK) == 0) return true;
        if (waitpid(maker, nullptr, WNOHANG) == maker) {
            maker = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace testpulse

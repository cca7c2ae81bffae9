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

#include "child_run.h"
#include "temp_folder.h"

#ifndef QUIRNET_BUILD_DIR
#error "the tests need QUIRNET_BUILD_DIR"
#endif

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
        while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN) && read(Master, buf, sizeof buf) > 0) {}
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

// A real sound server for the live-sound tests: a private PulseAudio with a null sink on a
// socket in a temporary folder, started and ended by the test, and a recorder of the sink's
// monitor. Without the two shared-memory switches PulseAudio 16.1 was seen to abort when an
// ALSA client and a recorder ran together; without a recorder at low latency a null sink
// renders in blocks of up to two seconds.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <map>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "child_run.h"
#include "temp_folder.h"

namespace testpulse {

inline constexpr int Rate = 48000;

// A program found on PATH, started with these variables changed and its output (when
// stdoutFd is -1: everything) going to /dev/null.
inline pid_t Spawn(std::vector<std::string> argv, const std::vector<std::pair<std::string, std::string>>& env,
                   int stdoutFd) {
    std::string program = argv[0];
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    for (std::size_t at = 0; at <= dirs.size();) {
        std::size_t end = std::min(dirs.find(':', at), dirs.size());
        std::string candidate = dirs.substr(at, end - at) + "/" + argv[0];
        if (access(candidate.c_str(), X_OK) == 0) {
            program = candidate;
            break;
        }
        at = end + 1;
    }
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    pid_t pid = toolrun::StartChild(".", program, std::move(argv),
                                    toolrun::EnvWith(std::map<std::string, std::string>(env.begin(), env.end())), "",
                                    null, stdoutFd >= 0 ? stdoutFd : null, null);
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

class PulseServer {
public:
    testutil::TempFolder Folder;
    std::string Dir, Socket;
    pid_t Pid = -1;

    // Starts the server and waits until it answers; false when it does not within 10 s.
    bool Start() {
        Dir = Folder.Path;
        if (Dir.empty()) return false;
        Socket = Dir + "/native";
        Pid = Spawn({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
                     "--enable-memfd=no", "--use-pid-file=no", "--system=no", "--log-target=stderr",
                     "-L", "module-null-sink sink_name=quirnet rate=48000 channels=2",
                     "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + Socket},
                    {{"HOME", Dir}, {"XDG_RUNTIME_DIR", Dir}, {"XDG_CONFIG_HOME", Dir}}, -1);
        for (int i = 0; i < 1000; ++i) {
            struct stat st;
            if (stat(Socket.c_str(), &st) == 0) return Answers();
            if (waitpid(Pid, nullptr, WNOHANG) == Pid) {
                Pid = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // What a client of this server needs in its environment.
    std::vector<std::pair<std::string, std::string>> ClientEnv() const {
        return {{"PULSE_SERVER", "unix:" + Socket}, {"SDL_AUDIODRIVER", "pulseaudio"}};
    }
    ~PulseServer() { EndProcess(Pid); }

private:
    bool Answers() {
        for (int i = 0; i < 100; ++i) {
            pid_t p = Spawn({"pactl", "info"}, ClientEnv(), -1);
            int status = 0;
            waitpid(p, &status, 0);
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
};

// The server of this test process: started at the first call and ended with the process;
// nullptr when it did not start (the tests that need it then fail on that).
inline PulseServer* SharedServer() {
    static std::unique_ptr<PulseServer> server = [] {
        auto started = std::make_unique<PulseServer>();
        return started->Start() ? std::move(started) : nullptr;
    }();
    return server.get();
}

// What the sink plays, as 16-bit stereo frames, read as it arrives.
class Recorder {
public:
    using Clock = std::chrono::steady_clock;
    std::string Data;
    pid_t Pid = -1;

    bool Start(const PulseServer& server) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        Pid = Spawn({"parec", "--latency-msec=5", "-d", "quirnet.monitor", "--format=s16le", "--rate=48000",
                     "--channels=2", "--raw"},
                    server.ClientEnv(), fds[1]);
        close(fds[1]);
        Fd = fds[0];
        // Recording has begun once the first bytes (silence) come.
        return WaitUntil([&] { return Data.size() >= 4 * Rate / 50; }, 5000);
    }
    // Reads what arrived, waiting at most ms for it.
    void Pump(int ms) {
        auto end = Clock::now() + std::chrono::milliseconds(ms);
        do {
            pollfd p{Fd, POLLIN, 0};
            int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
            if (poll(&p, 1, std::max(0, left)) <= 0) break;
            char buf[65536];
            ssize_t n = read(Fd, buf, sizeof buf);
            if (n <= 0) break;
            Data.append(buf, static_cast<std::size_t>(n));
        } while (Clock::now() < end);
    }
    template <typename F>
    bool WaitUntil(F done, int ms) {
        auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (!done()) {
            if (Clock::now() >= end) return false;
            Pump(10);
        }
        return true;
    }
    std::size_t Frames() const { return Data.size() / 4; }
    // RMS (0 .. 1) of frames [from, to).
    double Rms(std::size_t from, std::size_t to) const {
        to = std::min(to, Frames());
        if (from >= to) return 0;
        double sum = 0;
        for (std::size_t i = from * 2; i < to * 2; ++i) {
            std::int16_t v;
            std::memcpy(&v, Data.data() + 2 * i, 2);
            sum += static_cast<double>(v) * v;
        }
        return std::sqrt(sum / static_cast<double>(2 * (to - from))) / 32768.0;
    }
    // The loudest 10 ms block of [from, to).
    double PeakBlockRms(std::size_t from, std::size_t to) const {
        double peak = 0;
        for (std::size_t at = from; at + Rate / 100 <= std::min(to, Frames()); at += Rate / 100)
            peak = std::max(peak, Rms(at, at + Rate / 100));
        return peak;
    }
    // Whether sound (above the level) is heard within ms.
    bool WaitForSound(double level, int ms) {
        std::size_t from = Frames();
        return WaitUntil([&] { return PeakBlockRms(from, Frames()) > level; }, ms);
    }
    ~Recorder() {
        EndProcess(Pid);
        if (Fd >= 0) close(Fd);
    }

private:
    int Fd = -1;
};

}  // namespace testpulse

// The real sound servers of the live-sound tests, private to each test process: a PulseAudio
// or a PipeWire (pipewire_server.h), each with a null sink on a socket in a temporary folder,
// started and ended by the test, and a recorder of the sink's monitor. Without the two
// shared-memory switches PulseAudio 16.1 was seen to abort when an ALSA client and a recorder
// ran together; without a recorder at low latency a null sink renders in blocks of up to two
// seconds.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pipewire_server.h"
#include "server_process.h"
#include "temp_folder.h"

namespace testpulse {

// The two servers the players meet on Linux desktops; both speak PulseAudio's protocol.
enum class ServerKind { PulseAudio, PipeWire };

inline const char* ServerName(ServerKind kind) { return kind == ServerKind::PipeWire ? "PipeWire" : "PulseAudio"; }
inline void PrintTo(ServerKind kind, std::ostream* os) { *os << ServerName(kind); }

// Both, for the tests that run against each (gtest's ValuesIn).
inline constexpr ServerKind BothServers[] = {ServerKind::PulseAudio, ServerKind::PipeWire};

// gtest's names of a test's instances on each server: "PipeWire"; with a case of the test's
// own (a record with a name), "Mod_PipeWire".
inline std::string ServerParamName(const ::testing::TestParamInfo<ServerKind>& p) { return ServerName(p.param); }

template <typename Case>
std::string CaseOnServerName(const ::testing::TestParamInfo<std::tuple<ServerKind, Case>>& p) {
    return std::string(std::get<1>(p.param).name) + "_" + ServerName(std::get<0>(p.param));
}

// Every case on each server.
template <typename Case, std::size_t N>
auto OnBothServers(const Case (&cases)[N]) {
    return ::testing::Combine(::testing::ValuesIn(BothServers), ::testing::ValuesIn(cases));
}

// A sound server with a null sink named quirnet on Socket. Pid serves the socket: stop or
// kill it to stop or kill the server. The processes it needs are ended after it.
class PulseServer {
public:
    explicit PulseServer(ServerKind kind = ServerKind::PulseAudio) : Kind(kind) {}
    ServerKind Kind;
    testutil::TempFolder Folder;
    std::string Dir, Socket;
    pid_t Pid = -1;

    // Starts the server and waits until it answers; false when it does not within 10 s.
    bool Start() {
        Dir = Folder.Path;
        if (Dir.empty()) return false;
        Socket = Dir + "/native";
        bool started = Kind == ServerKind::PipeWire ? StartPipeWire(Dir, Socket, Pid, Beneath) : StartPulseAudio();
        if (started && PactlUntil(
                           {"info"}, ClientEnv(), [](const std::string&) { return true; }, 5000))
            return true;
        if (Kind == ServerKind::PipeWire)
            std::fprintf(stderr, "PipeWire did not start:\n%s\n", PipeWireLogs(Dir).c_str());
        return false;
    }
    // What a client of this server needs in its environment.
    EnvChanges ClientEnv() const { return {{"PULSE_SERVER", "unix:" + Socket}, {"SDL_AUDIODRIVER", "pulseaudio"}}; }
    ~PulseServer() {
        EndProcess(Pid);
        for (auto p = Beneath.rbegin(); p != Beneath.rend(); ++p) EndProcess(*p);
    }
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

private:
    std::vector<pid_t> Beneath;

    bool StartPulseAudio() {
        Pid = Spawn({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
                     "--enable-memfd=no", "--use-pid-file=no", "--system=no", "--log-target=stderr", "-L",
                     "module-null-sink sink_name=quirnet rate=48000 channels=2", "-L",
                     "module-native-protocol-unix auth-anonymous=1 socket=" + Socket},
                    {{"HOME", Dir}, {"XDG_RUNTIME_DIR", Dir}, {"XDG_CONFIG_HOME", Dir}}, -1);
        return WaitForFile(Socket, Pid, 10000);
    }
};

// The server of each kind of this test process: started at its first call and ended with the
// process; nullptr when it did not start (the tests that need it then fail on that).
inline PulseServer* SharedServer(ServerKind kind = ServerKind::PulseAudio) {
    static std::unique_ptr<PulseServer> servers[2];
    static bool tried[2] = {false, false};
    int at = kind == ServerKind::PipeWire ? 1 : 0;
    if (!tried[at]) {
        tried[at] = true;
        auto started = std::make_unique<PulseServer>(kind);
        if (started->Start()) servers[at] = std::move(started);
    }
    return servers[at].get();
}

// What the sink plays, as 16-bit stereo frames, read as it arrives.
class Recorder {
public:
    using Clock = std::chrono::steady_clock;
    std::string Data;
    pid_t Pid = -1;
    // How long parec lets the server gather what it sends. On PipeWire it also sets the period
    // of the whole graph, and a stream stops only at a period's end: 5 ms makes that 256
    // frames; 100 ms leaves the period to the player's own stream, as on a desktop where it
    // is the only sound. The frames on hand then lag what is played by up to that much, so a
    // time read as Frames() at a key is late by as much (set before Start).
    int LatencyMs = 5;

    bool Start(const PulseServer& server) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        Pid = Spawn({"parec", "--latency-msec=" + std::to_string(LatencyMs), "-d", "quirnet.monitor", "--format=s16le",
                     "--rate=48000", "--channels=2", "--raw"},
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
            int left =
                static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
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

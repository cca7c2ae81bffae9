// The sound server output against the tests' private PulseAudio and PipeWire: what is
// written is heard, pause silences at once, a rewrite replaces in place, and a stopped, killed or missing server
// never holds the caller up.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "player/out/alsa_quiet.h"
#include "player/out/pulse_out.h"
#include "pulse_server.h"

using namespace player;

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// A 440 Hz tone at a quarter of full scale, continuous across writes.
struct Tone {
    double Phase = 0;
    std::vector<std::int16_t> Next(std::size_t frames) {
        std::vector<std::int16_t> pcm(2 * frames);
        for (std::size_t i = 0; i < frames; ++i) {
            auto v = static_cast<std::int16_t>(8192 * std::sin(Phase));
            pcm[2 * i] = pcm[2 * i + 1] = v;
            Phase += 2 * M_PI * 440 / SampleRate;
        }
        return pcm;
    }
};

// The play loop's part, as small as the tests need it: keeps the output full for ms, waiting
// on its descriptor, reading the recording (when there is one) meanwhile. Returns the longest
// any one call to the output took, in ms.
double Feed(SoundOut& out, Tone& tone, int ms, testpulse::Recorder* record = nullptr) {
    double longest = 0;
    auto timed = [&](auto&& call) {
        auto t = Clock::now();
        call();
        longest = std::max(longest, MsSince(t));
    };
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
        std::size_t room = 0;
        timed([&] { room = out.Room(); });
        if (room > 0) {
            std::vector<std::int16_t> pcm = tone.Next(room);
            std::string why;
            timed([&] { out.Write(pcm.data(), room, why); });
        }
        timed([&] { out.Heard(); });
        if (record) {
            record->Pump(5);
        } else {
            pollfd p{out.WakeFd(), POLLIN, 0};
            poll(&p, 1, 10);
        }
        timed([&] { out.TakeWake(); });
    }
    return longest;
}

// How long after frame `from` of the recording the last 10 ms block with sound in it ends.
double SoundLastsMs(const testpulse::Recorder& record, std::size_t from) {
    const std::size_t block = testpulse::Rate / 100;
    std::size_t last = from;
    for (std::size_t at = from; at + block <= record.Frames(); at += block)
        if (record.Rms(at, at + block) > 0.001) last = at + block;
    return 1000.0 * static_cast<double>(last - from) / testpulse::Rate;
}

std::string FileText(const std::string& path) {
    std::string text;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buf[256];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
    close(fd);
    return text;
}

bool WaitReadable(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, ms) == 1;
}

std::string ServerOf(const testpulse::PulseServer& server) { return "unix:" + server.Socket; }

std::unique_ptr<SoundOut> OpenOn(const testpulse::PulseServer& server, std::string& why, PulseBuffer buffer = {}) {
    std::string address = ServerOf(server);
    PulseLinkPtr link = StartPulse(why, address.c_str());
    return OpenPulseOut(std::move(link), why, nullptr, buffer);
}

class PulseOutHeard : public ::testing::TestWithParam<testpulse::ServerKind> {
protected:
    testpulse::Recorder Record;
    std::unique_ptr<SoundOut> Out;
    Tone Sine;

    void SetUp() override {
        testpulse::PulseServer* server = testpulse::SharedServer(GetParam());
        ASSERT_NE(server, nullptr) << "the private " << testpulse::ServerName(GetParam()) << " did not start";
        ASSERT_TRUE(Record.Start(*server));
        std::string why;
        auto t = Clock::now();
        Out = OpenOn(*server, why);
        OpenMs = MsSince(t);
        ASSERT_NE(Out, nullptr) << why;
    }
    double OpenMs = 0;
    void TearDown() override {
        std::string why;
        if (Out) {
            EXPECT_TRUE(Out->Close(false, why));
        }
    }
};

}  // namespace

TEST_P(PulseOutHeard, WhatIsWrittenIsHeardAtItsPace) {
    // A long buffer: the first fill is large, then the descriptor wakes as room grows (the
    // wake of the stream's start taken first: it may still be pending).
    Out->TakeWake();
    std::size_t first = Out->Room();
    EXPECT_GT(first, static_cast<std::size_t>(SampleRate / 5));
    std::vector<std::int16_t> pcm = Sine.Next(first);
    std::string why;
    auto start = Clock::now();
    ASSERT_TRUE(Out->Write(pcm.data(), first, why)) << why;
    EXPECT_EQ(Out->Room(), 0u);
    EXPECT_TRUE(Record.WaitForSound(0.1, 300));
    std::printf("connection and stream: %.1f ms; first write to sound in the recording: %.1f ms\n", OpenMs,
                MsSince(start));
    EXPECT_TRUE(WaitReadable(Out->WakeFd(), 1000));
    Out->TakeWake();
    EXPECT_GT(Out->Room(), 0u);

    Feed(*Out, Sine, 1500, &Record);
    double playedMs = MsSince(start);
    std::uint64_t heard = Out->Heard();
    EXPECT_LE(heard, Out->Written());
    EXPECT_NEAR(1000.0 * static_cast<double>(heard) / SampleRate, playedMs, 150);
    EXPECT_GT(Record.PeakBlockRms(0, Record.Frames()), 0.1);

    Out->Finish();
    auto finish = Clock::now();
    while (!Out->Drained() && MsSince(finish) < 3000) {
        WaitReadable(Out->WakeFd(), 50);
        Out->TakeWake();
        Record.Pump(0);
    }
    EXPECT_TRUE(Out->Drained());
    EXPECT_EQ(Out->Heard(), Out->Written());
    // The buffer's worth plays out after the last write, and not much longer.
    EXPECT_LT(MsSince(finish), PulseBuffer{}.TargetMs + 1000) << "the drain was not told: its timeout ended it";
}

TEST_P(PulseOutHeard, PauseSilencesAndResumeGoesOn) {
    Feed(*Out, Sine, 700, &Record);
    ASSERT_TRUE(Record.WaitForSound(0.1, 500));
    Record.Pump(0);
    std::size_t atPause = Record.Frames();
    Out->Pause();
    std::uint64_t heardAtPause = Out->Heard();
    Record.Pump(400);
    double soundMs = SoundLastsMs(Record, atPause);
    std::printf("pause to silence in the recording: %.0f ms\n", soundMs);
    EXPECT_LT(soundMs, 50);
    // The clock stops with the sound, and what was queued waits.
    EXPECT_LE(Out->Heard() - heardAtPause, static_cast<std::uint64_t>(SampleRate / 100));
    EXPECT_GT(Out->Written() - Out->Heard(), static_cast<std::uint64_t>(SampleRate / 5));

    Out->Resume();
    EXPECT_TRUE(Record.WaitForSound(0.1, 150));
    std::uint64_t heardAtResume = Out->Heard();
    Record.Pump(300);
    EXPECT_GT(Out->Heard(), heardAtResume + SampleRate / 10);
}

namespace {

// Frame f as two samples that name it: the left its low 14 bits, the right the next 14;
// each less one and negated in a rewrite, so the recording tells which was heard and where.
std::vector<std::int16_t> Counted(std::uint64_t from, std::size_t frames, bool rewrite) {
    std::vector<std::int16_t> pcm(2 * frames);
    for (std::size_t i = 0; i < frames; ++i) {
        auto lo = static_cast<std::int16_t>((from + i) & 0x3FFF),
             hi = static_cast<std::int16_t>(((from + i) >> 14) & 0x3FFF);
        pcm[2 * i] = rewrite ? static_cast<std::int16_t>(-lo - 1) : lo;
        pcm[2 * i + 1] = rewrite ? static_cast<std::int16_t>(-hi - 1) : hi;
    }
    return pcm;
}

struct Named {
    std::uint64_t Frame;
    bool Rewritten;
};

Named NameOf(const std::string& data, std::size_t frame) {
    std::int16_t v[2];
    std::memcpy(v, data.data() + 4 * frame, 4);
    bool rewritten = v[0] < 0;
    auto lo = static_cast<std::uint64_t>(rewritten ? -v[0] - 1 : v[0]),
         hi = static_cast<std::uint64_t>(rewritten ? -v[1] - 1 : v[1]);
    return {lo | hi << 14, rewritten};
}

// Keeps the output full of counted frames for ms, rewritten ones once rewrite is set.
void FeedCounted(SoundOut& out, int ms, bool rewrite, testpulse::Recorder& record) {
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
        std::size_t room = out.Room();
        std::string why;
        if (room > 0) {
            std::vector<std::int16_t> pcm = Counted(out.Written(), room, rewrite);
            out.Write(pcm.data(), room, why);
        }
        record.Pump(5);
        out.TakeWake();
    }
}

}  // namespace

// What the output holds replaced in place: the recording holds every frame once and in
// order, the first ones as first written, the rest as rewritten, and the rewrite is heard
// within 20 ms of the call (half a second was queued).
TEST_P(PulseOutHeard, RewriteReplacesInPlaceWithoutAGap) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        FeedCounted(*Out, round == 0 ? 700 : 300, round % 2 == 1, Record);
        Record.Pump(0);
        const std::size_t atCall = Record.Frames();
        const std::uint64_t from = Out->Rewritable();
        EXPECT_GE(from, Out->Heard());
        const std::uint64_t written = Out->Written();
        ASSERT_GT(written, from + SampleRate / 4) << "too little was queued";
        std::vector<std::int16_t> pcm = Counted(from, static_cast<std::size_t>(written - from), round % 2 == 0);
        std::string why;
        ASSERT_TRUE(Out->Rewrite(from, pcm.data(), pcm.size() / 2, why)) << why;
        EXPECT_EQ(Out->Written(), written);
        FeedCounted(*Out, 300, round % 2 == 0, Record);
        // From the first frame heard on: each frame the one after the last, and one change.
        std::size_t start = 0;
        while (start < Record.Frames() && NameOf(Record.Data, start).Frame == 0 &&
               !NameOf(Record.Data, start).Rewritten)
            ++start;
        std::size_t breaks = 0, changeAt = 0;
        std::uint64_t changedFrame = 0;
        for (std::size_t f = std::max(start, atCall - testpulse::Rate / 10) + 1; f < Record.Frames(); ++f) {
            Named a = NameOf(Record.Data, f - 1), b = NameOf(Record.Data, f);
            if (b.Frame != a.Frame + 1) {
                if (breaks++ < 3) ADD_FAILURE() << "frame " << a.Frame << " then " << b.Frame << " at " << f;
            }
            if (b.Rewritten != a.Rewritten && f >= atCall && changeAt == 0) changeAt = f, changedFrame = b.Frame;
        }
        EXPECT_EQ(breaks, 0u);
        ASSERT_NE(changeAt, 0u) << "the rewrite was never heard";
        double heardMs = 1000.0 * static_cast<double>(changeAt - atCall) / testpulse::Rate;
        std::printf("rewrite heard %.1f ms after the call, at frame %llu (asked from %llu)\n", heardMs,
                    static_cast<unsigned long long>(changedFrame), static_cast<unsigned long long>(from));
        EXPECT_EQ(changedFrame, from);
        EXPECT_LT(heardMs, 20);
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, PulseOutHeard, ::testing::ValuesIn(testpulse::BothServers),
                         testpulse::ServerParamName);

namespace {

// A server of the test's own, to stop or kill; let go on again before it is ended.
struct OwnServer : testpulse::PulseServer {
    using PulseServer::PulseServer;
    bool Stopped = false;
    void Stop() {
        kill(Pid, SIGSTOP);
        Stopped = true;
    }
    ~OwnServer() {
        if (Stopped && Pid > 0) kill(Pid, SIGCONT);
    }
};

class PulseOutOwn : public ::testing::TestWithParam<testpulse::ServerKind> {};

}  // namespace

TEST_P(PulseOutOwn, AStoppedServerHoldsNoCallUp) {
    OwnServer server(GetParam());
    ASSERT_TRUE(server.Start());
    std::string why;
    auto out = OpenOn(server, why);
    ASSERT_NE(out, nullptr) << why;
    Tone sine;
    Feed(*out, sine, 300);
    server.Stop();

    double longest = Feed(*out, sine, 1000);
    auto timed = [](auto&& call) {
        auto t = Clock::now();
        call();
        return MsSince(t);
    };
    bool drained = true;
    for (auto step :
         {+[](SoundOut& o) { o.Pause(); }, +[](SoundOut& o) { o.Resume(); }, +[](SoundOut& o) { o.Finish(); }})
        longest = std::max(longest, timed([&] { step(*out); }));
    longest = std::max(longest, timed([&] { drained = out->Drained(); }));
    // The position heard is not carried on past what the server last told.
    EXPECT_FALSE(drained);
    longest = std::max(longest, timed([&] {
                           std::vector<std::int16_t> quiet(2 * 1024);
                           out->Rewrite(out->Rewritable(), quiet.data(), 1024, why);
                       }));
    // Not one call waits for the server: a wait would be its timeout, seconds.
    EXPECT_LT(longest, 250);
    // A drain the server never answers ends the song, well after its time.
    std::vector<std::int16_t> pcm = sine.Next(SampleRate / 10);
    ASSERT_TRUE(out->Write(pcm.data(), SampleRate / 10, why)) << why;
    out->TakeWake();
    out->Finish();
    auto finished = Clock::now();
    EXPECT_TRUE(WaitReadable(out->WakeFd(), 5000));
    EXPECT_TRUE(out->Lost(why));
    EXPECT_EQ(why, "the sound server does not answer");
    EXPECT_GT(MsSince(finished), 3000);
    double closeMs = timed([&] { out->Close(false, why); });
    std::printf("close with the server stopped: %.2f ms\n", closeMs);
    EXPECT_LT(closeMs, CloseBoundMs);

    // Reaching a stopped server ends at once when asked to, and by itself in its time.
    std::string address = ServerOf(server);
    auto asked = Clock::now();
    auto none = OpenPulseOut(StartPulse(why, address.c_str()), why, [&] { return MsSince(asked) > 50; });
    EXPECT_EQ(none, nullptr);
    EXPECT_LT(MsSince(asked), PulseConnectMs / 2) << "the stop was not heard: the connection's wait ran out";
    EXPECT_EQ(why, "");
    asked = Clock::now();
    none = OpenPulseOut(StartPulse(why, address.c_str()), why, nullptr);
    EXPECT_EQ(none, nullptr);
    EXPECT_LT(MsSince(asked), PulseConnectMs + 1000);
    EXPECT_GE(MsSince(asked), PulseConnectMs - 10);
    EXPECT_NE(why, "");
}

TEST_P(PulseOutOwn, AKilledServerIsLostAndWakesTheLoop) {
    OwnServer server(GetParam());
    ASSERT_TRUE(server.Start());
    std::string why;
    auto out = OpenOn(server, why);
    ASSERT_NE(out, nullptr) << why;
    Tone sine;
    Feed(*out, sine, 300);
    EXPECT_FALSE(out->Lost(why));
    out->TakeWake();

    kill(server.Pid, SIGKILL);
    waitpid(server.Pid, nullptr, 0);
    server.Pid = -1;
    EXPECT_TRUE(WaitReadable(out->WakeFd(), 1000));
    EXPECT_TRUE(out->Lost(why));
    EXPECT_NE(why, "");
    std::vector<std::int16_t> pcm = sine.Next(64);
    std::string writeWhy;
    EXPECT_FALSE(out->Write(pcm.data(), 64, writeWhy));
    EXPECT_EQ(writeWhy, why);
    EXPECT_EQ(out->Room(), 0u);
    auto t = Clock::now();
    out->Close(false, why);
    EXPECT_LT(MsSince(t), CloseBoundMs);
}

INSTANTIATE_TEST_SUITE_P(Servers, PulseOutOwn, ::testing::ValuesIn(testpulse::BothServers), testpulse::ServerParamName);

namespace {

// Sets a variable (nullopt: removes it) for the scope.
struct EnvFor {
    std::string Name;
    std::optional<std::string> Old;
    EnvFor(std::string name, std::optional<std::string> value) : Name(std::move(name)) {
        if (const char* v = std::getenv(Name.c_str())) Old = v;
        if (value)
            setenv(Name.c_str(), value->c_str(), 1);
        else
            unsetenv(Name.c_str());
    }
    ~EnvFor() {
        if (Old)
            setenv(Name.c_str(), Old->c_str(), 1);
        else
            unsetenv(Name.c_str());
    }
};

}  // namespace

// The try of the test below, in a process of its own (libpulse refuses to work in a child
// forked after it was used): exits 0 when the output failed quickly and with a reason.
TEST(PulseOutChild, DISABLED_TryWithoutServer) {
    if (!std::getenv("QUIRNET_PULSE_TRY")) GTEST_SKIP() << "run by NoServerFailsAtOnceAndNoneIsStarted";
    std::string why;
    auto t = Clock::now();
    auto out = OpenPulseOut(why, nullptr);
    double ms = MsSince(t);
    std::fprintf(stderr, "no server: \"%s\" after %.1f ms\n", why.c_str(), ms);
    // At once, not after the connection's wait (nor a server's start): well under it.
    _exit(out ? 1 : why.empty() ? 2 : ms > PulseConnectMs / 2 ? 3 : 0);
}

TEST(PulseOut, NoServerFailsAtOnceAndNoneIsStarted) {
    struct Case {
        const char* Name;
        std::optional<std::string> Server;
    } cases[] = {{"a server named that is not there", "unix:/nonexistent/quirnet/native"},
                 {"no server named: where libpulse looks by itself", std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        testutil::TempFolder home;
        // A client configuration that lets libpulse start a server (Debian's does not), and
        // libpulse never starts one for root: the try runs as nobody.
        std::string config = home.Path + "/client.conf";
        int fd = open(config.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, "autospawn = yes\n", 16), 16);
        close(fd);
        const uid_t nobody = 65534;
        bool root = getuid() == 0;
        if (root) {
            ASSERT_EQ(chown(home.Path.c_str(), nobody, nobody), 0);
        }
        std::vector<std::string> env = {
            "PATH=/usr/bin:/bin",           "QUIRNET_PULSE_TRY=1",          "HOME=" + home.Path,
            "XDG_RUNTIME_DIR=" + home.Path, "XDG_CONFIG_HOME=" + home.Path, "PULSE_CLIENTCONFIG=" + config};
        if (c.Server) env.push_back("PULSE_SERVER=" + *c.Server);
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        char self[4096];
        ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
        ASSERT_GT(len, 0);
        self[len] = '\0';
        std::string filter = "--gtest_filter=PulseOutChild.DISABLED_TryWithoutServer";
        std::string disabled = "--gtest_also_run_disabled_tests";
        char* argv[] = {self, filter.data(), disabled.data(), nullptr};
        pid_t pid = fork();
        if (pid == 0) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            if (root && (setgid(nobody) != 0 || setuid(nobody) != 0)) _exit(10);
            execve(self, argv, envp.data());
            _exit(11);
        }
        ASSERT_GT(pid, 0);
        int status = -1;
        for (int i = 0; i < 500 && waitpid(pid, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (status == -1) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        // 1: it opened, 2: no reason given, 3: it took long.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        // A server started for us would leave its socket and pid file in the runtime folder.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        struct stat st;
        EXPECT_NE(stat((home.Path + "/pulse/native").c_str(), &st), 0);
        std::string spawned = FileText(home.Path + "/pulse/pid");
        EXPECT_EQ(spawned, "");
        if (std::atoi(spawned.c_str()) > 0) kill(std::atoi(spawned.c_str()), SIGTERM);
    }
}

namespace {

using AlsaHandler = void (*)(const char*, int, const char*, int, const char*, ...);

// What alsa-lib writes to standard error while it fails to open a device that is not there.
std::string AlsaComplaint() {
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!alsa) return "(no alsa-lib)";
    auto open = reinterpret_cast<int (*)(void**, const char*, int, int)>(dlsym(alsa, "snd_pcm_open"));
    int fds[2];
    if (!open || pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return "(no alsa-lib)";
    std::fflush(stderr);
    int saved = dup(STDERR_FILENO);
    dup2(fds[1], STDERR_FILENO);
    void* pcm = nullptr;
    int r = open(&pcm, "quirnet_no_such_device", 0, 0);
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    close(fds[1]);
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    if (r >= 0) text += "(the device opened)";
    dlclose(alsa);
    return text;
}

}  // namespace

TEST(AlsaQuiet, SdlIsAskedForAlsaAndAlsaSaysNothing) {
    struct Case {
        std::optional<std::string> Driver, Device;  // what the user set
        std::vector<std::string> Hints;
        std::string DeviceAfter;
    } cases[] = {{std::nullopt, std::nullopt, {"SDL_AUDIODRIVER=alsa"}, "sysdefault"},
                 {"dummy", "hw:1,0", {}, "hw:1,0"}};
    for (const Case& c : cases) {
        EnvFor driver("SDL_AUDIODRIVER", c.Driver), device("AUDIODEV", c.Device);
        std::vector<std::string> hints;
        QuietAlsaForSdl([&](const char* name, const char* value) { hints.push_back(std::string(name) + "=" + value); });
        EXPECT_EQ(hints, c.Hints);
        const char* after = std::getenv("AUDIODEV");
        EXPECT_EQ(after ? after : "", c.DeviceAfter);
    }
    // alsa-lib's own handler back first: it does complain, and then no longer.
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(alsa, nullptr);
    auto set = reinterpret_cast<int (*)(AlsaHandler)>(dlsym(alsa, "snd_lib_error_set_handler"));
    ASSERT_NE(set, nullptr);
    set(nullptr);
    EXPECT_NE(AlsaComplaint(), "");
    EnvFor device("AUDIODEV", std::nullopt);
    QuietAlsaForSdl(nullptr);
    EXPECT_EQ(AlsaComplaint(), "");
    dlclose(alsa);
}

namespace {

// User and system time of a process, in seconds, and its context switches (all threads).
struct ProcessCost {
    double Seconds = 0;
    long Switches = 0;
};

ProcessCost CostOf(pid_t pid) {
    ProcessCost cost;
    std::string stat = FileText("/proc/" + std::to_string(pid) + "/stat");
    std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return cost;
    std::vector<std::string> fields;
    std::string field;
    for (char ch : stat.substr(close + 2)) {
        if (ch == ' ') {
            fields.push_back(field);
            field.clear();
        } else {
            field += ch;
        }
    }
    // utime and stime: fields 14 and 15 of the line, 12 and 13 after the name.
    if (fields.size() > 13)
        cost.Seconds = static_cast<double>(std::atol(fields[11].c_str()) + std::atol(fields[12].c_str())) /
                       static_cast<double>(sysconf(_SC_CLK_TCK));
    std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    if (DIR* dir = opendir(tasks.c_str())) {
        while (dirent* e = readdir(dir)) {
            if (e->d_name[0] == '.') continue;
            std::string status = FileText(tasks + "/" + e->d_name + "/status");
            for (const char* key : {"voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:"}) {
                std::size_t at = status.find(std::string("\n") + key);
                if (at != std::string::npos) cost.Switches += std::atol(status.c_str() + at + 1 + std::strlen(key));
            }
        }
        closedir(dir);
    }
    return cost;
}

}  // namespace

// Figures, not a check: ten seconds of a 48 kHz stream through the output, with our buffer
// and with the 32 ms one of SDL's output. Run with --gtest_also_run_disabled_tests.
TEST(PulseOutBench, DISABLED_WakeupsAndServerCpu) {
    struct Case {
        const char* Name;
        PulseBuffer Buffer;
        bool Recorded;  // parec on the monitor at 5 ms, as the benchmark records
    } cases[] = {{"buffer 750 ms, requests of 250 ms", {750, 250}, false},
                 {"buffer 32 ms, requests of 8 ms", {32, 8}, false},
                 {"recorded, buffer 750 ms, requests of 250 ms", {750, 250}, true},
                 {"recorded, buffer 32 ms, requests of 8 ms", {32, 8}, true}};
    OwnServer server;
    ASSERT_TRUE(server.Start());
    for (const Case& c : cases) {
        pid_t recorder = -1;
        if (c.Recorded)
            recorder = testpulse::Spawn({"parec", "--latency-msec=5", "-d", "quirnet.monitor", "--format=s16le",
                                         "--rate=48000", "--channels=2", "--raw"},
                                        server.ClientEnv(), -1);
        std::string why;
        auto out = OpenOn(server, why, c.Buffer);
        ASSERT_NE(out, nullptr) << why;
        Tone sine;
        // A null sink with no recorder takes up to 2 s to start on a new stream.
        Feed(*out, sine, 2500);
        const int seconds = 10;
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        ProcessCost serverBefore = CostOf(server.Pid);
        long wakes = 0;
        auto start = Clock::now();
        auto end = start + std::chrono::seconds(seconds);
        while (Clock::now() < end) {
            std::size_t room = out->Room();
            if (room > 0) {
                std::vector<std::int16_t> pcm = sine.Next(room);
                ASSERT_TRUE(out->Write(pcm.data(), room, why)) << why;
            }
            pollfd p{out->WakeFd(), POLLIN, 0};
            poll(&p, 1, 1000);
            out->TakeWake();
            ++wakes;
        }
        double took = MsSince(start) / 1000;
        getrusage(RUSAGE_SELF, &after);
        ProcessCost serverAfter = CostOf(server.Pid);
        long switches = (after.ru_nvcsw + after.ru_nivcsw) - (before.ru_nvcsw + before.ru_nivcsw);
        double cpu = (static_cast<double>(after.ru_utime.tv_sec - before.ru_utime.tv_sec + after.ru_stime.tv_sec -
                                          before.ru_stime.tv_sec) +
                      static_cast<double>(after.ru_utime.tv_usec - before.ru_utime.tv_usec + after.ru_stime.tv_usec -
                                          before.ru_stime.tv_usec) /
                          1e6) /
                     took;
        std::printf(
            "%s: writer %.1f wakeups/s, process %.1f switches/s (both threads), %.2f%% CPU; "
            "server %.2f%% CPU, %.1f switches/s; %.2f s queued at the end\n",
            c.Name, static_cast<double>(wakes) / took, static_cast<double>(switches) / took, 100 * cpu,
            100 * (serverAfter.Seconds - serverBefore.Seconds) / took,
            static_cast<double>(serverAfter.Switches - serverBefore.Switches) / took,
            static_cast<double>(out->Written() - out->Heard()) / SampleRate);
        out->Close(false, why);
        testpulse::EndProcess(recorder);
    }
}

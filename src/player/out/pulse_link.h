// The link to the sound server: libpulse's threaded loop, the connection and the stream,
// what libpulse's thread tells the play loop (through an eventfd), and their ending, which
// never waits on the server for long.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include <poll.h>
#include <pulse/pulseaudio.h>
#include <unistd.h>

#include "player/out/pulse_calls.h"
#include "player/out/pulse_out.h"

namespace player {

using PulseClock = std::chrono::steady_clock;

constexpr std::size_t PulseFrameBytes = 4;

std::int64_t PulseNowNs();

struct PulseLink {
    pa_threaded_mainloop* Loop = nullptr;
    pa_context* Context = nullptr;
    pa_stream* Stream = nullptr;
    bool Running = false;  // Loop's thread was started
    int Wake = -1;         // eventfd: readable when something changed
    std::atomic<bool> WakePending{false};
    std::atomic<bool> Failed{false};
    std::atomic<bool> DrainDone{false};
    std::atomic<std::int64_t> AliveNs{0};  // when the server last said something
    std::string Why;                       // under Loop's lock
    // PipeWire's PulseAudio server takes back nothing its graph has read: a rewrite starts
    // past the stream's read index there, where PulseAudio rewinds its sink. Both under the lock.
    bool ServerKnown = false, OnPipeWire = false;
    // The drain asked for, and when its answer is late: both under Loop's lock.
    pa_operation* DrainAsked = nullptr;
    pa_time_event* DrainLate = nullptr;

    void ForgetDrain() {
        if (DrainAsked) {
            Pa.OperationCancel(DrainAsked);
            Pa.OperationUnref(DrainAsked);
            DrainAsked = nullptr;
        }
        if (DrainLate) {
            Pa.ThreadedMainloopGetApi(Loop)->time_free(DrainLate);
            DrainLate = nullptr;
        }
    }

    void Nudge() {
        if (WakePending.exchange(true)) return;
        std::uint64_t one = 1;
        ssize_t n = write(Wake, &one, sizeof one);
        (void)n;
    }
    // Read before the flag is let go: the other way round, a nudge between the two would be
    // read here and leave the flag set over an empty eventfd, and no nudge after it would wake.
    void Take() {
        std::uint64_t count;
        ssize_t n = read(Wake, &count, sizeof count);
        (void)n;
        WakePending = false;
    }
    // Called on libpulse's thread, its lock held.
    void Fail(const char* what) {
        if (Failed) return;
        int code = Context ? Pa.ContextErrno(Context) : PA_ERR_UNKNOWN;
        Why = std::string(what) + ": " + Pa.Strerror(code);
        Failed = true;
        Nudge();
    }
};

inline void Forget(pa_operation* op) {
    if (op) Pa.OperationUnref(op);
}

class Locked {
public:
    explicit Locked(PulseLink& link) : Loop(link.Loop) { Pa.ThreadedMainloopLock(Loop); }
    ~Locked() { Pa.ThreadedMainloopUnlock(Loop); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    pa_threaded_mainloop* Loop;
};

// Waits for ready() (asked under the lock) until the deadline, a failure or stop.
template <typename Ready>
bool WaitUntil(PulseLink& link, Ready ready, PulseClock::time_point deadline, const StopAsked& stop, std::string& why) {
    for (;;) {
        {
            Locked hold(link);
            if (link.Failed) {
                why = link.Why;
                return false;
            }
            if (ready()) return true;
        }
        if (stop && stop()) {
            why.clear();
            return false;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - PulseClock::now()).count();
        if (left <= 0) {
            why = "the sound server does not answer";
            return false;
        }
        // Short waits: stop is asked at least every 10 ms.
        pollfd p{link.Wake, POLLIN, 0};
        poll(&p, 1, static_cast<int>(std::min<long long>(left, 10)));
        link.Take();
    }
}

// libpulse's answers to a drain: done, and late (the server counts as lost then).
void DrainAnswered(pa_stream* stream, int success, void* link);
void DrainIsLate(pa_mainloop_api* api, pa_time_event* event, const struct timeval* at, void* link);

// Opens the stream of a connected link, for the buffer asked; false, with why, when the
// server gives none within the deadline or stop is asked (why empty then).
bool OpenPulseStream(PulseLink& link, PulseBuffer buffer, PulseClock::time_point deadline, const StopAsked& stop,
                     std::string& why);

}  // namespace player

#include "player/pulse_out.h"
#include "player/live_outs.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include <poll.h>
#include <pulse/pulseaudio.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace player {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t FrameBytes = 4;
// A playing stream hears from the server at least once per request; after two requests'
// time without a word (and not less than this) the position heard is no longer carried
// forward (a stopped server would otherwise seem to go on).
constexpr int SilentMinMs = 400;
// How long past its time a drain may go unanswered.
constexpr pa_usec_t DrainGraceUs = 3 * PA_USEC_PER_SEC;

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

}  // namespace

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
    // The drain asked for, and when its answer is late: both under Loop's lock.
    pa_operation* DrainAsked = nullptr;
    pa_time_event* DrainLate = nullptr;

    void ForgetDrain() {
        if (DrainAsked) {
            pa_operation_cancel(DrainAsked);
            pa_operation_unref(DrainAsked);
            DrainAsked = nullptr;
        }
        if (DrainLate) {
            pa_threaded_mainloop_get_api(Loop)->time_free(DrainLate);
            DrainLate = nullptr;
        }
    }

    void Nudge() {
        if (WakePending.exchange(true)) return;
        std::uint64_t one = 1;
        ssize_t n = write(Wake, &one, sizeof one);
        (void)n;
    }
    void Take() {
        WakePending = false;
        std::uint64_t count;
        ssize_t n = read(Wake, &count, sizeof count);
        (void)n;
    }
    // Called on libpulse's thread, its lock held.
    void Fail(const char* what) {
        if (Failed) return;
        int code = Context ? pa_context_errno(Context) : PA_ERR_UNKNOWN;
        Why = std::string(what) + ": " + pa_strerror(code);
        Failed = true;
        Nudge();
    }
};

namespace {

void ContextChanged(pa_context* c, void* user) {
    auto* link = static_cast<PulseLink*>(user);
    pa_context_state_t state = pa_context_get_state(c);
    if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED)
        link->Fail("the sound server is gone");
    else if (state == PA_CONTEXT_READY)
        link->Nudge();
}

void StreamChanged(pa_stream* s, void* user) {
    auto* link = static_cast<PulseLink*>(user);
    pa_stream_state_t state = pa_stream_get_state(s);
    if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)
        link->Fail("the sound server ended the stream");
    else if (state == PA_STREAM_READY)
        link->Nudge();
}

void RoomGrew(pa_stream*, std::size_t, void* user) {
    auto* link = static_cast<PulseLink*>(user);
    link->AliveNs = NowNs();
    link->Nudge();
}

void TimingCame(pa_stream*, void* user) { static_cast<PulseLink*>(user)->AliveNs = NowNs(); }

void DrainAnswered(pa_stream*, int success, void* user) {
    auto* link = static_cast<PulseLink*>(user);
    if (success) link->DrainDone = true;
    link->Nudge();
}

void DrainIsLate(pa_mainloop_api* api, pa_time_event* event, const struct timeval*, void* user) {
    auto* link = static_cast<PulseLink*>(user);
    api->time_free(event);
    link->DrainLate = nullptr;
    if (link->DrainDone) return;
    link->Why = "the sound server does not answer";
    link->Failed = true;
    link->Nudge();
}

void Forget(pa_operation* op) {
    if (op) pa_operation_unref(op);
}

// What a teardown thread and the closer share: the closer waits for the thread only so long.
struct Teardown {
    std::mutex Lock;
    std::condition_variable Done;
    bool Finished = false;
};

void EndLink(PulseLink* link) {
    if (link->Loop) {
        if (link->Running) pa_threaded_mainloop_lock(link->Loop);
        // Nothing of ours is called back after this; what the server still owes is dropped.
        link->ForgetDrain();
        if (link->Stream) {
            pa_stream_set_state_callback(link->Stream, nullptr, nullptr);
            pa_stream_set_write_callback(link->Stream, nullptr, nullptr);
            pa_stream_set_latency_update_callback(link->Stream, nullptr, nullptr);
            pa_stream_disconnect(link->Stream);
            pa_stream_unref(link->Stream);
        }
        if (link->Context) {
            pa_context_set_state_callback(link->Context, nullptr, nullptr);
            pa_context_disconnect(link->Context);
            pa_context_unref(link->Context);
        }
        if (link->Running) pa_threaded_mainloop_unlock(link->Loop);
        // Stopping joins libpulse's thread: done on a thread of its own, waited for a bounded
        // time, so that no close can hang on it.
        auto shared = std::make_shared<Teardown>();
        pa_threaded_mainloop* loop = link->Loop;
        std::thread([loop, shared] {
            pa_threaded_mainloop_stop(loop);
            pa_threaded_mainloop_free(loop);
            std::lock_guard<std::mutex> hold(shared->Lock);
            shared->Finished = true;
            shared->Done.notify_all();
        }).detach();
        std::unique_lock<std::mutex> hold(shared->Lock);
        shared->Done.wait_for(hold, std::chrono::milliseconds(CloseBoundMs / 2), [&] { return shared->Finished; });
    }
    if (link->Wake >= 0) close(link->Wake);
    delete link;
}

class Locked {
public:
    explicit Locked(PulseLink& link) : Loop(link.Loop) { pa_threaded_mainloop_lock(Loop); }
    ~Locked() { pa_threaded_mainloop_unlock(Loop); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    pa_threaded_mainloop* Loop;
};

// Waits for ready() (asked under the lock) until the deadline, a failure or stop.
template <typename Ready>
bool WaitUntil(PulseLink& link, Ready ready, Clock::time_point deadline, const StopAsked& stop, std::string& why) {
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
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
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

class PulseOut : public SoundOut {
public:
    PulseOut(PulseLinkPtr link, int requestMs)
        : Link(std::move(link)), SilentNs(std::int64_t{std::max(SilentMinMs, 2 * requestMs)} * 1000000) {}
    ~PulseOut() override = default;

    std::size_t Room() override {
        if (!Link || Link->Failed) return 0;
        Locked hold(*Link);
        std::size_t bytes = pa_stream_writable_size(Link->Stream);
        return bytes == static_cast<std::size_t>(-1) ? 0 : bytes / FrameBytes;
    }

    bool Write(const std::int16_t* frames, std::size_t count, std::string& why) override {
        if (!Link) {
            why = "the output is closed";
            return false;
        }
        Locked hold(*Link);
        if (Link->Failed) {
            why = Link->Why;
            return false;
        }
        if (count == 0) return true;
        if (pa_stream_write(Link->Stream, frames, count * FrameBytes, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
            why = std::string("the sound server takes no more: ") + pa_strerror(pa_context_errno(Link->Context));
            return false;
        }
        Frames += count;
        // Started only once something is queued: a running stream with nothing in it would
        // run its read position ahead of what comes next, and the server drops that part.
        if (Waiting && !Paused) SetCorked(false);
        Waiting = false;
        return true;
    }

    void Pause() override {
        if (!Link) return;
        Locked hold(*Link);
        Paused = true;
        SetCorked(true);
    }

    void Resume() override {
        if (!Link) return;
        Locked hold(*Link);
        Paused = false;
        if (!Waiting) SetCorked(false);
    }

    void Drop() override {
        if (!Link) return;
        Locked hold(*Link);
        if (Link->Failed) return;
        std::uint64_t heard = HeardLocked();
        // Corked first: the server rewinds its device to what was played, and the stream's
        // read position waits there for what is written next.
        SetCorked(true);
        Forget(pa_stream_flush(Link->Stream, nullptr, nullptr));
        Frames = heard;
        Waiting = true;
        Finishing = false;
        Link->ForgetDrain();
        Link->DrainDone = false;
    }

    std::uint64_t Heard() override {
        if (!Link) return HeardFrames;
        Locked hold(*Link);
        return HeardLocked();
    }

    std::uint64_t Written() override { return Frames; }

    void Finish() override {
        if (!Link || Finishing) return;
        Locked hold(*Link);
        if (Link->Failed) return;
        Finishing = true;
        Link->DrainDone = false;
        if (Waiting) {
            // Nothing queued since the start or the last drop.
            Link->DrainDone = true;
            Link->Nudge();
            return;
        }
        Link->DrainAsked = pa_stream_drain(Link->Stream, DrainAnswered, Link.get());
        // What is queued plays out in its time; a server that does not say so well after it
        // counts as lost (the song would never end).
        pa_usec_t queued = (Frames - HeardLocked()) * 1000000u / static_cast<std::uint64_t>(SampleRate);
        Link->DrainLate = pa_context_rttime_new(Link->Context, pa_rtclock_now() + queued + DrainGraceUs,
                                                DrainIsLate, Link.get());
    }

    bool Drained() override {
        if (!Link || !Finishing) return false;
        if (Link->DrainDone) return true;
        // The server's own read position reaching its write position, and the device's delay
        // after it, count as well, should the drain's answer be late.
        Locked hold(*Link);
        const pa_timing_info* t = Link->Failed ? nullptr : pa_stream_get_timing_info(Link->Stream);
        if (t && !t->read_index_corrupt && !t->write_index_corrupt && t->read_index >= t->write_index &&
            HeardLocked() >= Frames)
            Link->DrainDone = true;
        return Link->DrainDone;
    }

    bool Lost(std::string& why) override {
        if (!Link) return false;
        if (!Link->Failed) return false;
        Locked hold(*Link);
        why = Link->Why;
        return true;
    }

    int WakeFd() override { return Link ? Link->Wake : -1; }

    void TakeWake() override {
        if (Link) Link->Take();
    }

    bool Close(bool, std::string&) override {
        if (Link) HeardFrames = Heard();
        Link.reset();
        return true;
    }

private:
    PulseLinkPtr Link;
    std::int64_t SilentNs;
    std::uint64_t Frames = 0;       // written and not dropped
    std::uint64_t HeardFrames = 0;  // never goes back, never passes Frames
    bool Paused = false;
    bool Waiting = true;  // corked until something is written (at the start, after a drop)
    bool Corked = true;
    bool Finishing = false;

    void SetCorked(bool corked) {
        if (Corked == corked || Link->Failed) return;
        Corked = corked;
        if (!corked) Link->AliveNs = NowNs();
        Forget(pa_stream_cork(Link->Stream, corked ? 1 : 0, nullptr, nullptr));
    }

    std::uint64_t HeardLocked() {
        pa_usec_t us = 0;
        bool fresh = Corked || NowNs() - Link->AliveNs.load() < SilentNs;
        if (!Link->Failed && fresh && pa_stream_get_time(Link->Stream, &us) == 0) {
            std::uint64_t at = us * static_cast<std::uint64_t>(SampleRate) / 1000000u;
            HeardFrames = std::max(HeardFrames, std::min(at, Frames));
        }
        // The server's word that all was played outweighs the estimate.
        if (Finishing && Link->DrainDone) HeardFrames = Frames;
        HeardFrames = std::min(HeardFrames, Frames);
        return HeardFrames;
    }
};

}  // namespace

void PulseLinkEnd::operator()(PulseLink* link) const {
    if (link) EndLink(link);
}

PulseLinkPtr StartPulse(std::string& why, const char* server) {
    PulseLinkPtr link(new PulseLink);
    link->Wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (link->Wake < 0) {
        why = std::strerror(errno);
        return nullptr;
    }
    link->Loop = pa_threaded_mainloop_new();
    if (!link->Loop) {
        why = "libpulse cannot start its loop";
        return nullptr;
    }
    link->Context = pa_context_new(pa_threaded_mainloop_get_api(link->Loop), "QUIRNET");
    if (!link->Context) {
        why = "libpulse cannot make a connection";
        return nullptr;
    }
    pa_context_set_state_callback(link->Context, ContextChanged, link.get());
    // Never a server of our own making: a machine without one plays through the next output.
    if (pa_context_connect(link->Context, server, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        why = std::string("no sound server: ") + pa_strerror(pa_context_errno(link->Context));
        return nullptr;
    }
    if (pa_threaded_mainloop_start(link->Loop) < 0) {
        why = "libpulse cannot start its thread";
        return nullptr;
    }
    link->Running = true;
    return link;
}

std::unique_ptr<SoundOut> OpenPulseOut(PulseLinkPtr link, std::string& why, const StopAsked& stop, PulseBuffer buffer) {
    if (!link) {
        why = "no sound server";
        return nullptr;
    }
    auto deadline = Clock::now() + std::chrono::milliseconds(PulseConnectMs);
    PulseLink& l = *link;
    if (!WaitUntil(l, [&] { return pa_context_get_state(l.Context) == PA_CONTEXT_READY; }, deadline, stop, why))
        return nullptr;
    {
        Locked hold(l);
        pa_sample_spec spec{PA_SAMPLE_S16LE, static_cast<std::uint32_t>(SampleRate), 2};
        l.Stream = pa_stream_new(l.Context, "QUIRNET", &spec, nullptr);
        if (!l.Stream) {
            why = std::string("the sound server gives no stream: ") + pa_strerror(pa_context_errno(l.Context));
            return nullptr;
        }
        pa_stream_set_state_callback(l.Stream, StreamChanged, &l);
        pa_stream_set_write_callback(l.Stream, RoomGrew, &l);
        pa_stream_set_latency_update_callback(l.Stream, TimingCame, &l);
        auto bytes = [](int ms) {
            return static_cast<std::uint32_t>(static_cast<long>(ms) * SampleRate / 1000 * FrameBytes);
        };
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.tlength = bytes(buffer.TargetMs);
        // No prebuffering, ever: after a drop or a pause the stream goes on as soon as it is
        // uncorked, which is done by hand once there is something in it.
        attr.prebuf = 0;
        attr.minreq = bytes(buffer.RequestMs);
        attr.fragsize = static_cast<std::uint32_t>(-1);
        auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_INTERPOLATE_TIMING |
                                                    PA_STREAM_AUTO_TIMING_UPDATE);
        if (pa_stream_connect_playback(l.Stream, nullptr, &attr, flags, nullptr, nullptr) < 0) {
            why = std::string("the sound server gives no stream: ") + pa_strerror(pa_context_errno(l.Context));
            return nullptr;
        }
    }
    if (!WaitUntil(l, [&] { return pa_stream_get_state(l.Stream) == PA_STREAM_READY; }, deadline, stop, why))
        return nullptr;
    return std::make_unique<PulseOut>(std::move(link), buffer.RequestMs);
}

std::unique_ptr<SoundOut> OpenPulseOut(std::string& why, const StopAsked& stop) {
    PulseLinkPtr link = StartPulse(why);
    if (!link) return nullptr;
    return OpenPulseOut(std::move(link), why, stop);
}

// The live chooser's steps: the connection begun while the song loads, taken by the open.
namespace {
PulseLinkPtr Pending;
std::string PendingWhy;
bool PendingStarted = false;
}  // namespace

void StartPulseOut() {
    if (PendingStarted) return;
    PendingStarted = true;
    Pending = StartPulse(PendingWhy);
}

std::unique_ptr<SoundOut> OpenPulseLive(std::string& why, const StopAsked& stop) {
    StartPulseOut();
    if (!Pending) {
        why = PendingWhy.empty() ? "libpulse cannot start" : PendingWhy;
        return nullptr;
    }
    return OpenPulseOut(std::move(Pending), why, stop);
}

void EndPulseOut() { Pending.reset(); }

}  // namespace player

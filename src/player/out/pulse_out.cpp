#include "player/out/pulse_out.h"
#include "player/out/live_outs.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <type_traits>

#include <dlfcn.h>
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

// libpulse is loaded by the player itself, on the thread that connects while the song loads:
// linked in, it and the two dozen libraries it needs would cost every start some milliseconds.
struct PulseCalls {
    decltype(&::pa_threaded_mainloop_new) ThreadedMainloopNew = nullptr;
    decltype(&::pa_threaded_mainloop_get_api) ThreadedMainloopGetApi = nullptr;
    decltype(&::pa_threaded_mainloop_start) ThreadedMainloopStart = nullptr;
    decltype(&::pa_threaded_mainloop_stop) ThreadedMainloopStop = nullptr;
    decltype(&::pa_threaded_mainloop_free) ThreadedMainloopFree = nullptr;
    decltype(&::pa_threaded_mainloop_lock) ThreadedMainloopLock = nullptr;
    decltype(&::pa_threaded_mainloop_unlock) ThreadedMainloopUnlock = nullptr;
    decltype(&::pa_context_new) ContextNew = nullptr;
    decltype(&::pa_context_set_state_callback) ContextSetStateCallback = nullptr;
    decltype(&::pa_context_connect) ContextConnect = nullptr;
    decltype(&::pa_context_get_state) ContextGetState = nullptr;
    decltype(&::pa_context_errno) ContextErrno = nullptr;
    decltype(&::pa_context_disconnect) ContextDisconnect = nullptr;
    decltype(&::pa_context_unref) ContextUnref = nullptr;
    decltype(&::pa_context_rttime_new) ContextRttimeNew = nullptr;
    decltype(&::pa_strerror) Strerror = nullptr;
    decltype(&::pa_stream_new) StreamNew = nullptr;
    decltype(&::pa_stream_set_state_callback) StreamSetStateCallback = nullptr;
    decltype(&::pa_stream_set_write_callback) StreamSetWriteCallback = nullptr;
    decltype(&::pa_stream_set_latency_update_callback) StreamSetLatencyUpdateCallback = nullptr;
    decltype(&::pa_stream_connect_playback) StreamConnectPlayback = nullptr;
    decltype(&::pa_stream_get_state) StreamGetState = nullptr;
    decltype(&::pa_stream_writable_size) StreamWritableSize = nullptr;
    decltype(&::pa_stream_write) StreamWrite = nullptr;
    decltype(&::pa_stream_cork) StreamCork = nullptr;
    decltype(&::pa_stream_flush) StreamFlush = nullptr;
    decltype(&::pa_stream_drain) StreamDrain = nullptr;
    decltype(&::pa_stream_get_timing_info) StreamGetTimingInfo = nullptr;
    decltype(&::pa_timeval_age) TimevalAge = nullptr;
    decltype(&::pa_stream_disconnect) StreamDisconnect = nullptr;
    decltype(&::pa_stream_unref) StreamUnref = nullptr;
    decltype(&::pa_operation_cancel) OperationCancel = nullptr;
    decltype(&::pa_operation_unref) OperationUnref = nullptr;
    decltype(&::pa_rtclock_now) RtclockNow = nullptr;
};
PulseCalls Pa;
std::once_flag PaOnce;
std::string PaWhy;  // why it could not be loaded

void LoadPulseOnce() {
    void* lib = dlopen("libpulse.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        const char* e = dlerror();
        PaWhy = std::string("libpulse cannot be loaded: ") + (e ? e : "not found");
        return;
    }
    PulseCalls c;
    bool all = true;
    auto find = [&](auto& fn, const char* name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
        all = all && fn;
    };
    find(c.ThreadedMainloopNew, "pa_threaded_mainloop_new");
    find(c.ThreadedMainloopGetApi, "pa_threaded_mainloop_get_api");
    find(c.ThreadedMainloopStart, "pa_threaded_mainloop_start");
    find(c.ThreadedMainloopStop, "pa_threaded_mainloop_stop");
    find(c.ThreadedMainloopFree, "pa_threaded_mainloop_free");
    find(c.ThreadedMainloopLock, "pa_threaded_mainloop_lock");
    find(c.ThreadedMainloopUnlock, "pa_threaded_mainloop_unlock");
    find(c.ContextNew, "pa_context_new");
    find(c.ContextSetStateCallback, "pa_context_set_state_callback");
    find(c.ContextConnect, "pa_context_connect");
    find(c.ContextGetState, "pa_context_get_state");
    find(c.ContextErrno, "pa_context_errno");
    find(c.ContextDisconnect, "pa_context_disconnect");
    find(c.ContextUnref, "pa_context_unref");
    find(c.ContextRttimeNew, "pa_context_rttime_new");
    find(c.Strerror, "pa_strerror");
    find(c.StreamNew, "pa_stream_new");
    find(c.StreamSetStateCallback, "pa_stream_set_state_callback");
    find(c.StreamSetWriteCallback, "pa_stream_set_write_callback");
    find(c.StreamSetLatencyUpdateCallback, "pa_stream_set_latency_update_callback");
    find(c.StreamConnectPlayback, "pa_stream_connect_playback");
    find(c.StreamGetState, "pa_stream_get_state");
    find(c.StreamWritableSize, "pa_stream_writable_size");
    find(c.StreamWrite, "pa_stream_write");
    find(c.StreamCork, "pa_stream_cork");
    find(c.StreamFlush, "pa_stream_flush");
    find(c.StreamDrain, "pa_stream_drain");
    find(c.StreamGetTimingInfo, "pa_stream_get_timing_info");
    find(c.TimevalAge, "pa_timeval_age");
    find(c.StreamDisconnect, "pa_stream_disconnect");
    find(c.StreamUnref, "pa_stream_unref");
    find(c.OperationCancel, "pa_operation_cancel");
    find(c.OperationUnref, "pa_operation_unref");
    find(c.RtclockNow, "pa_rtclock_now");
    if (!all) {
        PaWhy = "the libpulse library lacks functions the player calls";
        dlclose(lib);
        return;
    }
    Pa = c;
}

bool LoadPulse(std::string& why) {
    std::call_once(PaOnce, LoadPulseOnce);
    if (Pa.RtclockNow) return true;
    why = PaWhy;
    return false;
}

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

namespace {

void ContextChanged(pa_context* c, void* user) {
    auto* link = static_cast<PulseLink*>(user);
    pa_context_state_t state = Pa.ContextGetState(c);
    if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED)
        link->Fail("the sound server is gone");
    else if (state == PA_CONTEXT_READY)
        link->Nudge();
}

void StreamChanged(pa_stream* s, void* user) {
    auto* link = static_cast<PulseLink*>(user);
    pa_stream_state_t state = Pa.StreamGetState(s);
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
    if (op) Pa.OperationUnref(op);
}

// What a teardown thread and the closer share: the closer waits for the thread only so long.
struct Teardown {
    std::mutex Lock;
    std::condition_variable Done;
    bool Finished = false;
};

void EndLink(PulseLink* link) {
    if (link->Loop) {
        if (link->Running) Pa.ThreadedMainloopLock(link->Loop);
        // Nothing of ours is called back after this; what the server still owes is dropped.
        link->ForgetDrain();
        if (link->Stream) {
            Pa.StreamSetStateCallback(link->Stream, nullptr, nullptr);
            Pa.StreamSetWriteCallback(link->Stream, nullptr, nullptr);
            Pa.StreamSetLatencyUpdateCallback(link->Stream, nullptr, nullptr);
            Pa.StreamDisconnect(link->Stream);
            Pa.StreamUnref(link->Stream);
        }
        if (link->Context) {
            Pa.ContextSetStateCallback(link->Context, nullptr, nullptr);
            Pa.ContextDisconnect(link->Context);
            Pa.ContextUnref(link->Context);
        }
        if (link->Running) Pa.ThreadedMainloopUnlock(link->Loop);
        // Stopping joins libpulse's thread: done on a thread of its own, waited for a bounded
        // time, so that no close can hang on it.
        auto shared = std::make_shared<Teardown>();
        pa_threaded_mainloop* loop = link->Loop;
        std::thread([loop, shared] {
            Pa.ThreadedMainloopStop(loop);
            Pa.ThreadedMainloopFree(loop);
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
    explicit Locked(PulseLink& link) : Loop(link.Loop) { Pa.ThreadedMainloopLock(Loop); }
    ~Locked() { Pa.ThreadedMainloopUnlock(Loop); }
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
        std::size_t bytes = Pa.StreamWritableSize(Link->Stream);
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
        if (Pa.StreamWrite(Link->Stream, frames, count * FrameBytes, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
            why = std::string("the sound server takes no more: ") + Pa.Strerror(Pa.ContextErrno(Link->Context));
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
        Forget(Pa.StreamFlush(Link->Stream, nullptr, nullptr));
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
        Link->DrainAsked = Pa.StreamDrain(Link->Stream, DrainAnswered, Link.get());
        // What is queued plays out in its time; a server that does not say so well after it
        // counts as lost (the song would never end).
        pa_usec_t queued = (Frames - HeardLocked()) * 1000000u / static_cast<std::uint64_t>(SampleRate);
        Link->DrainLate = Pa.ContextRttimeNew(Link->Context, Pa.RtclockNow() + queued + DrainGraceUs,
                                                DrainIsLate, Link.get());
    }

    bool Drained() override {
        if (!Link || !Finishing) return false;
        if (Link->DrainDone) return true;
        // The server's own read position reaching its write position, and the device's delay
        // after it, count as well, should the drain's answer be late.
        Locked hold(*Link);
        const pa_timing_info* t = Link->Failed ? nullptr : Pa.StreamGetTimingInfo(Link->Stream);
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
    std::int64_t UncorkedNs = 0;
    std::uint64_t UncorkedHeard = 0;  // where the clock stood then
    bool Finishing = false;

    void SetCorked(bool corked) {
        if (Corked == corked || Link->Failed) return;
        // Corked, the clock stands where it was heard: the server's later reports count what
        // its device had taken, a few ms more.
        if (corked) HeardLocked();
        Corked = corked;
        if (!corked) Link->AliveNs = UncorkedNs = NowNs(), UncorkedHeard = HeardFrames;
        Forget(Pa.StreamCork(Link->Stream, corked ? 1 : 0, nullptr, nullptr));
    }

    std::uint64_t HeardLocked() {
        // From the server's last timing report, carried on by the clock while the stream runs:
        // libpulse's own interpolated time was seen to go wild for good after an uncork.
        bool fresh = !Corked && NowNs() - Link->AliveNs.load() < SilentNs;
        const pa_timing_info* t = Link->Failed || !fresh ? nullptr : Pa.StreamGetTimingInfo(Link->Stream);
        if (t) {
            // Run on since the report, or since the uncork when the report is older.
            std::int64_t ageNs = static_cast<std::int64_t>(Pa.TimevalAge(&t->timestamp)) * 1000;
            std::int64_t runNs = NowNs() - UncorkedNs;
            std::int64_t at = static_cast<std::int64_t>(UncorkedHeard) + runNs * SampleRate / 1000000000;
            if (ageNs < runNs && !t->read_index_corrupt && t->read_index >= 0) {
                at = t->read_index / static_cast<std::int64_t>(FrameBytes) + ageNs * SampleRate / 1000000000;
                if (t->playing) at -= static_cast<std::int64_t>(t->sink_usec * SampleRate / 1000000u);
            }
            if (at > 0) HeardFrames = std::max(HeardFrames, std::min(static_cast<std::uint64_t>(at), Frames));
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
    if (!LoadPulse(why)) return nullptr;
    PulseLinkPtr link(new PulseLink);
    link->Wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (link->Wake < 0) {
        why = std::strerror(errno);
        return nullptr;
    }
    link->Loop = Pa.ThreadedMainloopNew();
    if (!link->Loop) {
        why = "libpulse cannot start its loop";
        return nullptr;
    }
    link->Context = Pa.ContextNew(Pa.ThreadedMainloopGetApi(link->Loop), "QUIRNET");
    if (!link->Context) {
        why = "libpulse cannot make a connection";
        return nullptr;
    }
    Pa.ContextSetStateCallback(link->Context, ContextChanged, link.get());
    // Never a server of our own making: a machine without one plays through the next output.
    if (Pa.ContextConnect(link->Context, server, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        why = std::string("no sound server: ") + Pa.Strerror(Pa.ContextErrno(link->Context));
        return nullptr;
    }
    if (Pa.ThreadedMainloopStart(link->Loop) < 0) {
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
    if (!WaitUntil(l, [&] { return Pa.ContextGetState(l.Context) == PA_CONTEXT_READY; }, deadline, stop, why))
        return nullptr;
    {
        Locked hold(l);
        pa_sample_spec spec{PA_SAMPLE_S16LE, static_cast<std::uint32_t>(SampleRate), 2};
        l.Stream = Pa.StreamNew(l.Context, "QUIRNET", &spec, nullptr);
        if (!l.Stream) {
            why = std::string("the sound server gives no stream: ") + Pa.Strerror(Pa.ContextErrno(l.Context));
            return nullptr;
        }
        Pa.StreamSetStateCallback(l.Stream, StreamChanged, &l);
        Pa.StreamSetWriteCallback(l.Stream, RoomGrew, &l);
        Pa.StreamSetLatencyUpdateCallback(l.Stream, TimingCame, &l);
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
        if (Pa.StreamConnectPlayback(l.Stream, nullptr, &attr, flags, nullptr, nullptr) < 0) {
            why = std::string("the sound server gives no stream: ") + Pa.Strerror(Pa.ContextErrno(l.Context));
            return nullptr;
        }
    }
    if (!WaitUntil(l, [&] { return Pa.StreamGetState(l.Stream) == PA_STREAM_READY; }, deadline, stop, why))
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
// Loading libpulse and starting the connection, beside the song's load; it waits on nothing.
struct Starter {
    std::thread Thread;
    void Join() {
        if (Thread.joinable()) Thread.join();
    }
    ~Starter() { Join(); }
} Starting;
}  // namespace

void StartPulseOut() {
    if (PendingStarted) return;
    PendingStarted = true;
    try {
        Starting.Thread = std::thread([] { Pending = StartPulse(PendingWhy); });
    } catch (const std::system_error&) {
        Pending = StartPulse(PendingWhy);
    }
}

std::unique_ptr<SoundOut> OpenPulseLive(std::string& why, const StopAsked& stop) {
    StartPulseOut();
    Starting.Join();
    if (!Pending) {
        why = PendingWhy.empty() ? "libpulse cannot start" : PendingWhy;
        return nullptr;
    }
    return OpenPulseOut(std::move(Pending), why, stop);
}

void EndPulseOut() {
    Starting.Join();
    Pending.reset();
}

}  // namespace player

#include "player/out/pulse_link.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include <sys/eventfd.h>
#include <unistd.h>

namespace player {

std::int64_t PulseNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(PulseClock::now().time_since_epoch()).count();
}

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
    link->AliveNs = PulseNowNs();
    link->Nudge();
}

void TimingCame(pa_stream*, void* user) { static_cast<PulseLink*>(user)->AliveNs = PulseNowNs(); }

void ServerCame(pa_context*, const pa_server_info* info, void* user) {
    auto* link = static_cast<PulseLink*>(user);
    link->OnPipeWire = info && info->server_name && std::strstr(info->server_name, "PipeWire");
    link->ServerKnown = true;
    link->Nudge();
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

}  // namespace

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

bool OpenPulseStream(PulseLink& l, PulseBuffer buffer, PulseClock::time_point deadline, const StopAsked& stop,
                     std::string& why) {
    {
        Locked hold(l);
        pa_sample_spec spec{PA_SAMPLE_S16LE, static_cast<std::uint32_t>(SampleRate), 2};
        l.Stream = Pa.StreamNew(l.Context, "QUIRNET", &spec, nullptr);
        if (!l.Stream) {
            why = std::string("the sound server gives no stream: ") + Pa.Strerror(Pa.ContextErrno(l.Context));
            return false;
        }
        Forget(Pa.ContextGetServerInfo(l.Context, ServerCame, &l));
        Pa.StreamSetStateCallback(l.Stream, StreamChanged, &l);
        Pa.StreamSetWriteCallback(l.Stream, RoomGrew, &l);
        Pa.StreamSetLatencyUpdateCallback(l.Stream, TimingCame, &l);
        auto bytes = [](int ms) {
            return static_cast<std::uint32_t>(static_cast<long>(ms) * SampleRate / 1000 * PulseFrameBytes);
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
            return false;
        }
    }
    return WaitUntil(
        l, [&] { return Pa.StreamGetState(l.Stream) == PA_STREAM_READY && l.ServerKnown; }, deadline, stop, why);
}

}  // namespace player

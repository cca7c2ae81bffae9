#include "player/out/pulse_out.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>

#include "player/out/live_outs.h"
#include "player/out/pulse_link.h"

namespace player {

namespace {

constexpr std::size_t FrameBytes = PulseFrameBytes;
// A playing stream hears from the server at least once per request; after two requests'
// time without a word (and not less than this) the position heard is no longer carried
// forward (a stopped server would otherwise seem to go on).
constexpr int SilentMinMs = 400;
// A rewrite starts this far past the frame heard: the time the write takes to reach the
// server, and the estimate's own error (see bench/README.md for what was measured).
constexpr std::uint64_t RewriteLead = SampleRate / 100;
// On PipeWire also this far past the read index its graph has reached.
constexpr std::uint64_t PipeWireLead = SampleRate / 500;
// How long past its time a drain may go unanswered.
constexpr pa_usec_t DrainGraceUs = 3 * PA_USEC_PER_SEC;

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

    std::uint64_t Rewritable() override {
        if (!Link) return Frames;
        Locked hold(*Link);
        std::uint64_t from = HeardLocked() + RewriteLead;
        if (Link->OnPipeWire) from = std::max(from, ReadLocked() + PipeWireLead);
        return std::min(Frames, from);
    }

    // Written in place, at its own index in the stream's buffer (the write index is the
    // frames written, as nothing is ever flushed): the server rewinds its device for what
    // it had taken already, and plays on from there without a gap.
    bool Rewrite(std::uint64_t from, const std::int16_t* frames, std::size_t count, std::string& why) override {
        if (!Link) {
            why = "the output is closed";
            return false;
        }
        Locked hold(*Link);
        if (Link->Failed) {
            why = Link->Why;
            return false;
        }
        // Frames heard are not written again (nothing is heard twice).
        if (from < HeardFrames) {
            const auto heard = static_cast<std::size_t>(std::min<std::uint64_t>(HeardFrames - from, count));
            frames += 2 * heard;
            count -= heard;
            from = HeardFrames;
        }
        from = std::min(from, Frames);
        if (Finishing) {
            Finishing = false;
            Link->ForgetDrain();
            Link->DrainDone = false;
        }
        // Nothing to put there ends the stream at from: one silent frame marks the place
        // (a write of nothing moves no index).
        const std::int16_t silence[2] = {0, 0};
        if (count == 0) frames = silence, count = 1;
        if (Pa.StreamWrite(Link->Stream, frames, count * FrameBytes, nullptr,
                           static_cast<std::int64_t>(from * FrameBytes), PA_SEEK_ABSOLUTE) < 0) {
            why = std::string("the sound server takes no more: ") + Pa.Strerror(Pa.ContextErrno(Link->Context));
            return false;
        }
        Frames = from + count;
        if (Waiting && !Paused) SetCorked(false);
        Waiting = false;
        return true;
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
        Link->DrainLate =
            Pa.ContextRttimeNew(Link->Context, Pa.RtclockNow() + queued + DrainGraceUs, DrainIsLate, Link.get());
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
    bool Waiting = true;  // corked until something is written (at the start)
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
        if (!corked) Link->AliveNs = UncorkedNs = PulseNowNs(), UncorkedHeard = HeardFrames;
        Forget(Pa.StreamCork(Link->Stream, corked ? 1 : 0, nullptr, nullptr));
    }

    // Where the server reads the stream: its last report carried on by the clock while it runs.
    std::uint64_t ReadLocked() {
        const pa_timing_info* t = Link->Failed ? nullptr : Pa.StreamGetTimingInfo(Link->Stream);
        if (!t || t->read_index_corrupt || t->read_index < 0) return Frames;
        std::int64_t at = t->read_index / static_cast<std::int64_t>(FrameBytes);
        if (!Corked && t->playing) at += static_cast<std::int64_t>(Pa.TimevalAge(&t->timestamp)) * SampleRate / 1000000;
        return static_cast<std::uint64_t>(std::max<std::int64_t>(0, at));
    }

    std::uint64_t HeardLocked() {
        // From the server's last timing report, carried on by the clock while the stream runs:
        // libpulse's own interpolated time was seen to go wild for good after an uncork.
        bool fresh = !Corked && PulseNowNs() - Link->AliveNs.load() < SilentNs;
        const pa_timing_info* t = Link->Failed || !fresh ? nullptr : Pa.StreamGetTimingInfo(Link->Stream);
        if (t) {
            // Run on since the report, or since the uncork when the report is older.
            std::int64_t ageNs = static_cast<std::int64_t>(Pa.TimevalAge(&t->timestamp)) * 1000;
            std::int64_t runNs = PulseNowNs() - UncorkedNs;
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

std::unique_ptr<SoundOut> OpenPulseOut(PulseLinkPtr link, std::string& why, const StopAsked& stop, PulseBuffer buffer) {
    if (!link) {
        why = "no sound server";
        return nullptr;
    }
    auto deadline = PulseClock::now() + std::chrono::milliseconds(PulseConnectMs);
    PulseLink& l = *link;
    if (!WaitUntil(
            l, [&] { return Pa.ContextGetState(l.Context) == PA_CONTEXT_READY; }, deadline, stop, why))
        return nullptr;
    if (!OpenPulseStream(l, buffer, deadline, stop, why)) return nullptr;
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

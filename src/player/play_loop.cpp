#include "player/play_loop.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <deque>
#include <vector>

#include <poll.h>

#include "platform/keys.h"

namespace player {

namespace {

// Frames rendered at a time for a live output: small, so the output's room is used soon.
constexpr std::size_t LiveChunk = 1024;
// How often a live output without a screen is looked at for loss, in milliseconds.
constexpr int LostLookMs = 1000;

long long NowMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

// The song's position after a chunk, and the output frame the chunk ends at.
struct Stamp {
    std::uint64_t OutFrame = 0;
    SongPosition At;
};

// The position of the last chunk heard whole; older stamps are let go.
const SongPosition& HeardPosition(std::deque<Stamp>& stamps, std::uint64_t heard) {
    while (stamps.size() > 1 && stamps[1].OutFrame <= heard) stamps.pop_front();
    return stamps.front().At;
}

}  // namespace

KeyActions ActionsOf(const std::vector<PcKey>& keys) {
    KeyActions a;
    for (const PcKey& k : keys) {
        if (k.Code == ' ') ++a.PauseToggles;
        else if (k.Code == '+') ++a.VolumeSteps;
        else if (k.Code == '-') --a.VolumeSteps;
        else if (k.Code == 0 && k.Scan == platform::scan::Left) a.SeekSeconds -= SeekShortSeconds;
        else if (k.Code == 0 && k.Scan == platform::scan::Right) a.SeekSeconds += SeekShortSeconds;
        else if (k.Code == 0 && k.Scan == platform::scan::PgUp) a.SeekSeconds -= SeekLongSeconds;
        else if (k.Code == 0 && k.Scan == platform::scan::PgDn) a.SeekSeconds += SeekLongSeconds;
    }
    return a;
}

void ApplyGain(std::int16_t* samples, std::size_t count, int percent) {
    if (percent >= 100) return;
    for (std::size_t i = 0; i < count; ++i) samples[i] = static_cast<std::int16_t>(samples[i] * percent / 100);
}

LoopResult PlayLoop(Song& song, SoundOut& out, const LoopIo& io) {
    LoopResult result;
    const bool waits = out.WakeFd() >= 0;
    std::vector<std::int16_t> pcm;
    std::deque<Stamp> stamps(1);
    song.Position(stamps.front().At);
    stamps.front().OutFrame = out.Written();
    LoopStatus status;
    bool finished = song.Ended(), escPending = false, showDue = true;
    long long escAt = 0, nextFrame = NowMs(), soughtAt = -1;
    KeyBatch batch;

    auto show = [&] {
        if (!io.Show) return;
        status.Sought = soughtAt >= 0 && NowMs() < soughtAt + SoughtShownMs;
        io.Show(HeardPosition(stamps, out.Heard()), status);
        nextFrame = NowMs() + io.FrameMs;
        showDue = false;
    };
    // Silence is Pause either way; a user's pause and an Esc byte's hold share it.
    auto hold = [&] { out.Pause(); };
    auto release = [&] {
        if (!status.Paused && !escPending) out.Resume();
    };

    while (true) {
        // Render as the output has room; a file takes one chunk between looks at the keys.
        while (!finished && !status.Paused && !escPending) {
            std::size_t room = out.Room();
            std::size_t want = waits ? std::min(room, LiveChunk) : room;
            if (want == 0 || (waits && room < LiveChunk / 2)) break;
            pcm.resize(2 * want);
            std::size_t n = song.Render(pcm.data(), want);
            ApplyGain(pcm.data(), 2 * n, status.VolumePercent);
            if (n > 0 && !out.Write(pcm.data(), n, result.Why)) {
                result.End = LoopEnd::Failed;
                return result;
            }
            result.Rendered += n;
            Stamp s;
            s.OutFrame = out.Written();
            song.Position(s.At);
            stamps.push_back(std::move(s));
            if (n < want || song.Ended()) {
                finished = true;
                out.Finish();
            }
            if (!waits) break;
        }
        // Stamps heard are let go, shown or not: a long song keeps only what is queued.
        HeardPosition(stamps, out.Heard());
        if (out.Lost(result.Why)) {
            result.End = LoopEnd::Failed;
            return result;
        }
        if (finished && out.Drained()) {
            if (io.Show) show();
            result.End = LoopEnd::Ended;
            return result;
        }

        // Wait for room, keys, a signal, the next frame or the end of an Esc's wait.
        long long now = NowMs();
        long long wait = -1;
        if (!waits) wait = 0;
        if (io.Show) wait = std::max(0LL, nextFrame - now);
        if (waits && !io.Show) wait = LostLookMs;
        if (escPending) {
            long long left = std::max(0LL, escAt + io.EscDelayMs + 5 - now);
            wait = wait < 0 ? left : std::min(wait, left);
        }
        pollfd fds[3] = {{out.WakeFd(), POLLIN, 0}, {io.KeyFd, POLLIN, 0}, {io.KeyWakeFd, POLLIN, 0}};
        if (wait != 0 || waits || io.KeyFd >= 0 || io.KeyWakeFd >= 0) {
            int ready = poll(fds, 3, static_cast<int>(wait));
            if (ready < 0 && errno != EINTR) {
                result.End = LoopEnd::Failed;
                result.Why = "The player cannot wait for its keys.";
                return result;
            }
        }
        if (fds[0].revents) out.TakeWake();

        if (!io.TakeKeys) continue;
        io.TakeKeys(batch);
        if (batch.Break) {
            hold();
            result.End = LoopEnd::Break;
            return result;
        }
        if (batch.EscByte && !escPending) {
            // Silence first: whether it is Esc or a key's sequence is known only later.
            hold();
            escPending = true;
            escAt = NowMs();
        }
        for (const PcKey& k : batch.Keys) {
            if (k.Code == EscCode) {
                result.End = LoopEnd::Esc;
                return result;
            }
        }
        // The Esc byte was the start of a key's sequence when an extended key came; keys
        // typed ahead of it are plain bytes and leave it pending.
        bool sequence = std::any_of(batch.Keys.begin(), batch.Keys.end(), [](const PcKey& k) { return k.Code == 0; });
        now = NowMs();
        if (escPending && (sequence || now > escAt + io.EscDelayMs + 5)) {
            escPending = false;
            release();
        }
        if (io.ListenerKeys && !batch.Keys.empty()) {
            KeyActions a = ActionsOf(batch.Keys);
            if (a.VolumeSteps != 0) {
                status.VolumePercent = std::clamp(status.VolumePercent + a.VolumeSteps * VolumeStep, 0, 100);
                showDue = true;
            }
            if (a.SeekSeconds != 0) {
                double from = HeardPosition(stamps, out.Heard()).Seconds;
                out.Drop();
                song.Seek(from + a.SeekSeconds, io.Stop ? io.Stop : StopAsked([] { return false; }));
                // Past the end the song is over; else it goes on (Drop took back a Finish).
                finished = song.Ended();
                if (finished) out.Finish();
                stamps.clear();
                stamps.emplace_back();
                stamps.front().OutFrame = out.Written();
                song.Position(stamps.front().At);
                soughtAt = NowMs();
                showDue = true;
            }
            if (a.PauseToggles % 2 != 0) {
                status.Paused = !status.Paused;
                if (status.Paused) hold();
                else release();
                showDue = true;
            }
        }
        if (io.Show && (showDue || NowMs() >= nextFrame)) show();
    }
}

}  // namespace player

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

// Frames rendered at a time for a live output: small, so the output's room is used soon and
// each chunk's stamp tells the position heard closely.
constexpr std::size_t LiveChunk = 1024;
// The chunks of one wake go out in one write (each write wakes libpulse's thread), except
// while the output holds less than this: at the start and after a drop, sound comes first.
constexpr std::uint64_t LowQueued = 4 * LiveChunk;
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
        else if (k.Code == '\t') ++a.ViewToggles;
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
    // What is queued and not yet heard, before the gain: a volume change drops what the
    // output holds and writes it again at the new gain, so it is heard at once.
    std::vector<std::int16_t> unheard;
    std::uint64_t unheardFrom = out.Written();
    auto forgetHeard = [&] {
        std::uint64_t heard = out.Heard();
        if (heard <= unheardFrom) return;
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(heard - unheardFrom, unheard.size() / 2));
        unheard.erase(unheard.begin(), unheard.begin() + static_cast<std::ptrdiff_t>(2 * n));
        unheardFrom += n;
    };

    auto show = [&] {
        if (!io.Show) return;
        status.Sought = soughtAt >= 0 && NowMs() < soughtAt + SoughtShownMs;
        io.Show(HeardPosition(stamps, out.Heard()), status);
        nextFrame = NowMs() + io.FrameMs;
        showDue = false;
    };
    // Silence is Pause either way; a user's pause and an Esc byte's hold share it.
    auto hold = [&] { out.Pause(); };
    // What the output holds written again at the gain now set; false when the output failed.
    bool regainDue = false;
    auto regain = [&] {
        regainDue = false;
        forgetHeard();
        if (!waits || unheard.empty() || out.Written() != unheardFrom + unheard.size() / 2) return true;
        out.Drop();
        std::uint64_t from = out.Written();
        // Frames heard between the look above and the drop are not written again.
        std::size_t skip = static_cast<std::size_t>(
            std::min<std::uint64_t>(from > unheardFrom ? from - unheardFrom : 0, unheard.size() / 2));
        pcm.assign(unheard.begin() + static_cast<std::ptrdiff_t>(2 * skip), unheard.end());
        ApplyGain(pcm.data(), pcm.size(), status.VolumePercent);
        if (!pcm.empty() && !out.Write(pcm.data(), pcm.size() / 2, result.Why)) {
            result.End = LoopEnd::Failed;
            return false;
        }
        if (finished) out.Finish();  // the drop took it back
        return true;
    };
    auto release = [&] {
        if (status.Paused || escPending) return true;
        if (regainDue && !regain()) return false;
        out.Resume();
        return true;
    };

    while (true) {
        // Render as the output has room; a file takes one chunk between looks at the keys.
        if (!finished && !status.Paused && !escPending) {
            std::size_t room = out.Room();
            std::size_t held = 0;  // frames of pcm not yet written
            bool failed = false;
            auto flush = [&] {
                failed = held > 0 && !out.Write(pcm.data(), held, result.Why);
                held = 0;
                return !failed;
            };
            while (!finished) {
                std::size_t want = waits ? std::min(room, LiveChunk) : room;
                if (want == 0 || (waits && room < LiveChunk / 2)) break;
                pcm.resize(2 * (held + want));
                std::int16_t* at = pcm.data() + 2 * held;
                std::size_t n = song.Render(at, want);
                if (waits) unheard.insert(unheard.end(), at, at + 2 * n);
                ApplyGain(at, 2 * n, status.VolumePercent);
                held += n;
                room -= n;
                result.Rendered += n;
                Stamp s;
                s.OutFrame = out.Written() + held;
                song.Position(s.At);
                stamps.push_back(std::move(s));
                if (n < want || song.Ended()) finished = true;
                if (!waits) break;
                if (out.Written() - out.Heard() < LowQueued && !flush()) break;
            }
            if (failed || !flush()) {
                result.End = LoopEnd::Failed;
                return result;
            }
            if (finished) out.Finish();
        }
        // Stamps heard are let go, shown or not: a long song keeps only what is queued.
        HeardPosition(stamps, out.Heard());
        forgetHeard();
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
            if (!release()) return result;
        }
        if (io.ListenerKeys && !batch.Keys.empty()) {
            KeyActions a = ActionsOf(batch.Keys);
            if (a.VolumeSteps != 0) {
                int before = status.VolumePercent;
                status.VolumePercent = std::clamp(status.VolumePercent + a.VolumeSteps * VolumeStep, 0, 100);
                showDue = true;
                if (status.VolumePercent != before && a.SeekSeconds == 0) {
                    // Paused, a write would start the output again: the change waits for Resume.
                    if (status.Paused || escPending) regainDue = true;
                    else if (!regain()) return result;
                }
            }
            if (a.SeekSeconds != 0) {
                double from = HeardPosition(stamps, out.Heard()).Seconds;
                out.Drop();
                unheard.clear();
                unheardFrom = out.Written();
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
            if (a.ViewToggles % 2 != 0) {
                status.OtherView = !status.OtherView;
                showDue = true;
            }
            if (a.PauseToggles % 2 != 0) {
                status.Paused = !status.Paused;
                if (status.Paused) hold();
                else if (!release()) return result;
                showDue = true;
            }
        }
        if (io.Show && (showDue || NowMs() >= nextFrame)) show();
    }
}

}  // namespace player

#include "player/play_loop.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <deque>
#include <optional>
#include <vector>

#include <poll.h>

#include "platform/keys.h"
#include "player/out/gain_replay.h"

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

// One song played to one output: what the loop does, an action a method.
class PlaySession {
public:
    PlaySession(Song& song, SoundOut& out, const LoopIo& io)
        : TheSong(song), Out(out), Io(io), Waits(out.WakeFd() >= 0) {
        Restamp();
        Finished = song.Ended();
        NextFrame = NowMs();
    }

    LoopResult Run() {
        while (true) {
            if (!Write()) return Ends(LoopEnd::Failed);
            // Stamps heard are let go, shown or not: a long song keeps only what is queued.
            Heard();
            Out.ForgetHeard();
            if (Out.Lost(Result.Why)) return Ends(LoopEnd::Failed);
            if (Finished && Out.Drained()) {
                if (Io.Show) Show();
                return Ends(LoopEnd::Ended);
            }
            if (!Wait()) return Ends(LoopEnd::Failed);
            if (!Io.TakeKeys) continue;
            std::optional<LoopEnd> end = TakeKeys();
            if (end) return Ends(*end);
            if (Io.Show && (ShowDue || NowMs() >= NextFrame)) Show();
        }
    }

private:
    Song& TheSong;
    GainReplay Out;
    const LoopIo& Io;
    const bool Waits;
    LoopResult Result;
    PlayStatus Status;
    std::vector<std::int16_t> Pcm;
    std::deque<Stamp> Stamps;
    KeyBatch Batch;
    bool Finished = false, EscPending = false, ShowDue = true;
    long long NextFrame = 0, SoughtAt = -1;
    double SoughtSeconds = 0;  // where the last seek went

    LoopResult Ends(LoopEnd end) {
        Result.End = end;
        return Result;
    }

    // The position of the last chunk heard whole; older stamps are let go.
    const SongPosition& Heard() {
        const std::uint64_t heard = Out.Heard();
        while (Stamps.size() > 1 && Stamps[1].OutFrame <= heard) Stamps.pop_front();
        return Stamps.front().At;
    }

    // One stamp: where the song is now, at the output's end.
    void Restamp() {
        Stamps.clear();
        Stamps.emplace_back();
        Stamps.front().OutFrame = Out.Written();
        TheSong.Position(Stamps.front().At);
    }

    // Renders as the output has room; a file takes one chunk between looks at the keys.
    bool Write() {
        if (Finished || Status.Paused || EscPending) return true;
        std::size_t room = Out.Room();
        std::size_t held = 0;  // frames of Pcm not yet written
        bool failed = false;
        auto flush = [&] {
            failed = held > 0 && !Out.Write(Pcm.data(), held, Result.Why);
            held = 0;
            return !failed;
        };
        while (!Finished) {
            std::size_t want = Waits ? std::min(room, LiveChunk) : room;
            if (want == 0 || (Waits && room < LiveChunk / 2)) break;
            Pcm.resize(2 * (held + want));
            std::size_t n = TheSong.Render(Pcm.data() + 2 * held, want);
            held += n;
            room -= n;
            Result.Rendered += n;
            Stamp s;
            s.OutFrame = Out.Written() + held;
            TheSong.Position(s.At);
            Stamps.push_back(std::move(s));
            if (n < want || TheSong.Ended()) Finished = true;
            if (!Waits) break;
            if (Out.Written() - Out.Heard() < LowQueued && !flush()) break;
        }
        if (failed || !flush()) return false;
        if (Finished) Out.Finish();
        return true;
    }

    // Waits for room, keys, a signal, the next frame or the end of an Esc's wait.
    bool Wait() {
        long long wait = -1;
        if (!Waits) wait = 0;
        if (Io.Show) wait = std::max(0LL, NextFrame - NowMs());
        if (Waits && !Io.Show) wait = LostLookMs;
        if (EscPending) {
            int settles = Io.EscSettlesInMs ? Io.EscSettlesInMs() : 0;
            long long left = std::max(0, settles);
            wait = wait < 0 ? left : std::min(wait, left);
        }
        pollfd fds[3] = {{Out.WakeFd(), POLLIN, 0}, {Io.KeyFd, POLLIN, 0}, {Io.KeyWakeFd, POLLIN, 0}};
        if (wait != 0 || Waits || Io.KeyFd >= 0 || Io.KeyWakeFd >= 0) {
            int ready = poll(fds, 3, static_cast<int>(wait));
            if (ready < 0 && errno != EINTR) {
                Result.Why = "The player cannot wait for its keys.";
                return false;
            }
        }
        if (fds[0].revents) Out.TakeWake();
        return true;
    }

    void Show() {
        Status.SoughtTo.reset();
        if (SoughtAt >= 0 && NowMs() < SoughtAt + SoughtShownMs) Status.SoughtTo = SoughtSeconds;
        Io.Show(Heard(), Status);
        NextFrame = NowMs() + Io.FrameMs;
        ShowDue = false;
    }

    // Silence is Pause either way; a user's pause and an Esc byte's hold share it.
    void Hold() { Out.Pause(); }
    bool Release() {
        if (Status.Paused || EscPending) return true;
        return Out.Resume(Result.Why);
    }

    // The keys of one wake; an end when they end the loop.
    std::optional<LoopEnd> TakeKeys() {
        Io.TakeKeys(Batch);
        if (Batch.Break) {
            Hold();
            return LoopEnd::Break;
        }
        if (Batch.EscByte && !EscPending) {
            // Silence first: whether it is Esc or a key's sequence is known only later.
            Hold();
            EscPending = true;
        }
        for (const PcKey& k : Batch.Keys)
            if (k.Code == EscCode) return LoopEnd::Esc;
        // Settled without a lone Esc, the byte was the start of a key's sequence.
        if (EscPending && (!Io.EscSettlesInMs || Io.EscSettlesInMs() < 0)) {
            EscPending = false;
            if (!Release()) return LoopEnd::Failed;
        }
        if (!Io.ListenerKeys || Batch.Keys.empty()) return std::nullopt;
        const KeyActions a = ActionsOf(Batch.Keys);
        // A seek first: what it drops need not be written again at a new gain.
        if (a.SeekSeconds != 0) Seek(a.SeekSeconds);
        if (a.VolumeSteps != 0 && !Gain(a.VolumeSteps)) return LoopEnd::Failed;
        if (a.ViewToggles % 2 != 0) {
            Status.View = Status.View == PlayView::Main ? PlayView::Names : PlayView::Main;
            ShowDue = true;
        }
        if (a.PauseToggles % 2 != 0 && !TogglePause()) return LoopEnd::Failed;
        return std::nullopt;
    }

    // Volume steps, heard at once: what the output holds is written again at the new gain.
    bool Gain(int steps) {
        Status.VolumePercent = std::clamp(Status.VolumePercent + steps * VolumeStep, 0, 100);
        ShowDue = true;
        return Out.SetGain(Status.VolumePercent, Result.Why);
    }

    void Seek(double by) {
        double from = Heard().Seconds;
        Out.Drop();
        TheSong.Seek(from + by, Io.Stop ? Io.Stop : StopAsked([] { return false; }));
        // Past the end the song is over; else it goes on (Drop took back a Finish).
        Finished = TheSong.Ended();
        if (Finished) Out.Finish();
        Restamp();
        SoughtSeconds = Stamps.front().At.Seconds;
        SoughtAt = NowMs();
        ShowDue = true;
    }

    bool TogglePause() {
        Status.Paused = !Status.Paused;
        ShowDue = true;
        if (Status.Paused) {
            Hold();
            return true;
        }
        return Release();
    }
};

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

LoopResult PlayLoop(Song& song, SoundOut& out, const LoopIo& io) { return PlaySession(song, out, io).Run(); }

}  // namespace player

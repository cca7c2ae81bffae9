#include "player/play_loop.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <deque>
#include <optional>
#include <vector>

#include <poll.h>

#include "player/out/gain_replay.h"
#include "player/play_keys.h"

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
// The most a rendering again skips to reach its frame: longer than any row.
constexpr std::uint64_t MaxSkip = 12 * SampleRate;
// More channels than any song format holds are a damaged figure.
constexpr int MaxMutable = 4096;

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
        Restamp(out.Written());
        Finished = song.Ended();
        Status.Channels = std::clamp(song.MutableChannels(), 0, MaxMutable);
        Status.Muted.assign(static_cast<std::size_t>(Status.Channels), false);
        for (int c = 0; c < Status.Channels; ++c) Status.Muted[static_cast<std::size_t>(c)] = song.ChannelMuted(c);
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
    std::optional<std::uint64_t> RewriteFrom;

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

    // One stamp: where the song is now, at output frame at.
    void Restamp(std::uint64_t at) {
        Stamps.clear();
        Stamps.emplace_back();
        Stamps.front().OutFrame = at;
        TheSong.Position(Stamps.front().At);
    }

    // Renders as the output has room; a file takes one chunk between looks at the keys.
    // After a seek or a change of what the song plays, the first chunks take the place of
    // what the output holds from RewriteFrom on.
    bool Write() {
        if (Finished || Status.Paused || EscPending) return true;
        std::uint64_t base = RewriteFrom ? *RewriteFrom : Out.Written();
        std::size_t room = Out.Room() + static_cast<std::size_t>(Out.Written() - base);
        std::size_t held = 0;  // frames of Pcm not yet written
        bool failed = false;
        auto flush = [&] {
            if (held > 0 || RewriteFrom) {
                failed = RewriteFrom ? !Out.Rewrite(base, Pcm.data(), held, Result.Why)
                                     : !Out.Write(Pcm.data(), held, Result.Why);
                RewriteFrom.reset();
                base = Out.Written();
            }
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
            s.OutFrame = base + held;
            TheSong.Position(s.At);
            Stamps.push_back(std::move(s));
            if (n < want || TheSong.Ended()) Finished = true;
            if (!Waits) break;
            if (base - Out.Heard() < LowQueued && !flush()) break;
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
        Out.Resume();
        return true;
    }

    // The keys of one wake; an end when they end the loop.
    std::optional<LoopEnd> TakeKeys() {
        Io.TakeKeys(Batch);
        if (Batch.Break) {
            Hold();
            return LoopEnd::Break;
        }
        // On the help page an Esc only takes the page away: no silence for it.
        if (Batch.EscByte && !EscPending && !(Io.ListenerKeys && Status.View == PlayView::Help)) {
            // Silence first: whether it is Esc or a key's sequence is known only later.
            Hold();
            EscPending = true;
        }
        if (!Io.ListenerKeys) {
            for (const PcKey& k : Batch.Keys)
                if (k.Code == EscCode) return LoopEnd::Esc;
        }
        PlayStatus wanted = Status;
        const KeyMoves moves = Io.ListenerKeys ? FoldKeys(Batch.Keys, wanted, Io.ScrollMost) : KeyMoves{};
        if (moves.Esc) return LoopEnd::Esc;
        // Settled without a lone Esc, the byte was the start of a key's sequence.
        if (EscPending && (!Io.EscSettlesInMs || Io.EscSettlesInMs() < 0)) {
            EscPending = false;
            if (!Release()) return LoopEnd::Failed;
        }
        if (!Io.ListenerKeys || Batch.Keys.empty()) return std::nullopt;
        return Act(wanted, moves);
    }

    // The difference the keys made, acted on once.
    std::optional<LoopEnd> Act(const PlayStatus& wanted, const KeyMoves& moves) {
        const bool pause = wanted.Paused != Status.Paused;
        const bool changed = SetChoices(wanted);
        Status.View = wanted.View;
        Status.BehindHelp = wanted.BehindHelp;
        Status.Cursor = wanted.Cursor;
        Status.Soloed = wanted.Soloed;
        Status.NamesScroll = wanted.NamesScroll;
        Status.Done = wanted.Done;
        Status.DoneChannel = wanted.DoneChannel;
        Status.DoneCount = wanted.DoneCount;
        ShowDue = true;
        // A seek renders anew anyway; so does a change of what the song plays.
        if (moves.FromStart || moves.SeekSeconds != 0)
            Seek(moves.FromStart, moves.SeekSeconds);
        else if (changed)
            Rerender();
        if (moves.VolumeSteps != 0 && !Gain(moves.VolumeSteps)) return LoopEnd::Failed;
        if (pause && !TogglePause()) return LoopEnd::Failed;
        return std::nullopt;
    }

    // The song's mutes and loop as wanted; true when what it plays changed.
    bool SetChoices(const PlayStatus& wanted) {
        bool changed = false;
        for (int c = 0; c < Status.Channels; ++c) {
            const bool mute = wanted.Muted[static_cast<std::size_t>(c)];
            if (mute == TheSong.ChannelMuted(c)) continue;
            TheSong.SetChannelMuted(c, mute);
            changed = true;
        }
        for (int c = 0; c < Status.Channels; ++c) Status.Muted[static_cast<std::size_t>(c)] = TheSong.ChannelMuted(c);
        if (wanted.Looping != Status.Looping) {
            Status.Looping = wanted.Looping;
            TheSong.SetLooping(Status.Looping);
            changed = true;
        }
        return changed;
    }

    // What the output holds rendered again, from the first frame it can still replace,
    // with the song's settings as they are now.
    void Rerender() {
        const std::uint64_t from = Out.Rewritable();
        const std::uint64_t songFrame = SongFrameAt(from);
        SeekBefore(songFrame);
        SkipTo(songFrame);
        RenderFrom(from);
    }

    // What renders next takes the output's place from frame `from` on.
    void RenderFrom(std::uint64_t from) {
        Finished = false;
        RewriteFrom = from;
        Restamp(from);
        // Paused, nothing renders: what the output holds goes now, and the song's state
        // after its end is known only once it renders again.
        if (Status.Paused || EscPending || TheSong.Ended()) {
            std::string why;
            if (!Out.Rewrite(from, nullptr, 0, why)) Result.Why = why;
            RewriteFrom.reset();
            Finished = TheSong.Ended();
            if (Finished) Out.Finish();
        }
    }

    // The song's own frame that was rendered into output frame at.
    std::uint64_t SongFrameAt(std::uint64_t at) {
        Heard();
        for (const Stamp& s : Stamps)
            if (s.OutFrame >= at) return s.At.Frame - std::min(s.At.Frame, s.OutFrame - at);
        return Stamps.back().At.Frame;
    }

    // A seek lands where the song can: a module at the row nearest, which may lie past the
    // frame wanted. Then a little earlier is asked, until it lands before.
    void SeekBefore(std::uint64_t songFrame) {
        const double seconds = static_cast<double>(songFrame) / SampleRate;
        for (double back : {0.0, 0.25, 1.0, 4.0, 10.0}) {
            TheSong.Seek(std::max(0.0, seconds - back), [] { return false; });
            SongPosition p;
            TheSong.Position(p);
            if (p.Frame <= songFrame) return;
        }
    }

    // A seek lands where the song can (a module: a row's start); what lies between that
    // and the frame wanted is rendered and let go, within a bound.
    void SkipTo(std::uint64_t songFrame) {
        SongPosition p;
        TheSong.Position(p);
        std::uint64_t left = songFrame > p.Frame ? std::min<std::uint64_t>(songFrame - p.Frame, MaxSkip) : 0;
        Pcm.resize(2 * LiveChunk);
        while (left > 0 && !TheSong.Ended()) {
            std::size_t n =
                TheSong.Render(Pcm.data(), static_cast<std::size_t>(std::min<std::uint64_t>(left, LiveChunk)));
            if (n == 0) break;
            left -= n;
        }
    }

    // Volume steps, heard at once: what the output holds is written again at the new gain.
    bool Gain(int steps) {
        Status.VolumePercent = std::clamp(Status.VolumePercent + steps * VolumeStep, 0, 100);
        ShowDue = true;
        // After a seek or a change of what the song plays, the output's part is rendered anew.
        return Out.SetGain(Status.VolumePercent, !RewriteFrom, Result.Why);
    }

    void Seek(bool fromStart, double by) {
        const std::uint64_t at = Out.Rewritable();
        double from = fromStart ? 0 : static_cast<double>(SongFrameAt(at)) / SampleRate;
        TheSong.Seek(from + by, Io.Stop ? Io.Stop : StopAsked([] { return false; }));
        // Past the end the song is over (what the output holds is let go); else it goes on.
        RenderFrom(at);
        SoughtSeconds = Stamps.front().At.Seconds;
        SoughtAt = NowMs();
        ShowDue = true;
    }

    bool TogglePause() {
        Status.Paused = !Status.Paused;
        if (Status.Paused) {
            Hold();
            return true;
        }
        return Release();
    }
};

}  // namespace

LoopResult PlayLoop(Song& song, SoundOut& out, const LoopIo& io) { return PlaySession(song, out, io).Run(); }

}  // namespace player

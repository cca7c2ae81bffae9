// The AdLib song: ROL and MUS through libadplug on the OPL emulator chosen. Its length is
// stepped out by its own events (see adlib_stepping.h), which a seek uses too.
#include "player/song/adlib_song.h"

#include <algorithm>
#include <cmath>

#include <adplug/mus.h>
#include <strings.h>
// rol.h compares instrument names with the DOS library's name for strcasecmp.
#define stricmp strcasecmp
#include <adplug/rol.h>
#undef stricmp

namespace player {

namespace {

// Frames handed to the chip at a time.
constexpr std::size_t ChipChunk = 4096;

}  // namespace

AdlibSong::AdlibSong(SongKind kind, OplEmulator chip)
    : Which(kind), Chip(MakeChip(chip, SampleRate)), Front(*Chip.Emulator) {
    if (kind == SongKind::Rol)
        Player = std::make_unique<CrolPlayer>(&Front);
    else
        Player = std::make_unique<CmusPlayer>(&Front);
    Known.Chip = RowOf(chip).Title;
}

void AdlibSong::Position(SongPosition& p) const {
    p.Frame = FramesDone;
    p.Seconds = static_cast<double>(FramesDone) / SampleRate;
    p.Voices = VoicesNow(Front, Chip, Sounds, Voices);
}

void AdlibSong::FromTheStart() {
    Player->rewind(0);
    Clock = {};
    FramesDone = 0;
}

std::size_t AdlibSong::Render(std::int16_t* out, std::size_t frames) {
    std::size_t done = 0;
    while (done < frames && !Done) {
        bool ended = FramesDone >= LengthFrames;
        if (!ended && Clock.NextTick < static_cast<double>(FramesDone) + 1) {
            StepEnd end;
            if (!TakeTick(*Player, Clock, end))
                ended = true;
            else
                continue;
        }
        if (ended) {
            if (!Looping || FramesDone == 0) {
                Done = true;
                break;
            }
            FromTheStart();
            continue;
        }
        if (FramesDone % KeepEvery == 0) Keep();
        // Each tick lasts at least 4.8 frames (RefreshIsSane), so every pass makes some.
        auto dueIn = static_cast<std::uint64_t>(Clock.NextTick - static_cast<double>(FramesDone));
        std::uint64_t toKeep = KeepEvery - FramesDone % KeepEvery;
        std::size_t n = std::min<std::uint64_t>({frames - done, dueIn, LengthFrames - FramesDone, ChipChunk, toKeep});
        Chip.Emulator->update(out + 2 * done, static_cast<int>(n));
        done += n;
        FramesDone += n;
    }
    return done;
}

void AdlibSong::Keep() {
    if (!States.empty() && States.back().Frame >= FramesDone) {
        // A seek back: what was kept past here is still the song, but keep the order.
        while (!States.empty() && States.back().Frame >= FramesDone) States.pop_back();
    }
    Kept k;
    if (!KeepState(Chip, k.Chip)) return;
    k.Frame = FramesDone;
    k.Clock = Clock;
    k.Front = Front.State;
    States.push_back(std::move(k));
    while (States.size() > KeptStates) States.pop_front();
}

bool AdlibSong::BackTo(const Kept& kept, const StopAsked& stop) {
    Front.Muted = true;
    Player->rewind(0);
    Clock = {};
    StepEnd end = StepEnd::Reached;
    while (Clock.Ticks < kept.Clock.Ticks) {
        if (Clock.Ticks % TicksPerStopCheck == TicksPerStopCheck - 1 && stop && stop()) {
            end = StepEnd::Stopped;
            break;
        }
        if (!TakeTick(*Player, Clock, end)) break;
    }
    Front.Muted = false;
    if (Clock.Ticks != kept.Clock.Ticks) return false;
    RestoreState(Chip, kept.Chip);
    Front.State = kept.Front;
    // The mutes as they are now, not as they were then.
    Front.RewriteLevels();
    Clock = kept.Clock;
    FramesDone = kept.Frame;
    return true;
}

bool AdlibSong::Seek(double seconds, const StopAsked& stop) {
    double frames = std::isfinite(seconds) ? seconds * SampleRate : 0;
    auto target = static_cast<std::uint64_t>(std::clamp(frames, 0.0, static_cast<double>(LengthFrames)));
    Done = false;
    // The nearest state kept on the way there, if one is near enough.
    const Kept* near = nullptr;
    for (const Kept& k : States)
        if (k.Frame <= target && k.Frame + SettleFrames >= target) near = &k;
    if (near && target > 0) {
        if (BackTo(*near, stop)) return Settle(target, stop);
        if (stop && stop()) {
            FramesDone = std::min(LengthFrames, static_cast<std::uint64_t>(Clock.NextTick));
            return false;
        }
    }
    // From the start again, the registers kept on the real chip but nothing rendered up to
    // the settling stretch; that is rendered and thrown away, so that the notes held at the
    // target have gone through their envelopes as the song played them there.
    const std::uint64_t settleFrom = target - std::min<std::uint64_t>(target, SettleFrames);
    Front.Muted = false;
    Player->rewind(0);
    Clock = {};
    StepEnd end = StepSong(*Player, Clock, static_cast<double>(settleFrom) + 1, stop);
    if (end == StepEnd::Reached) {
        FramesDone = settleFrom;
        return Settle(target, stop);
    }
    FramesDone =
        end == StepEnd::SongEnded ? LengthFrames : std::min(LengthFrames, static_cast<std::uint64_t>(Clock.NextTick));
    if (end != StepEnd::Stopped) Done = true;
    return end != StepEnd::Stopped && end != StepEnd::BadRate;
}

bool AdlibSong::Settle(std::uint64_t target, const StopAsked& stop) {
    std::int16_t scratch[2 * SettleChunk];
    const bool looping = Looping;
    Looping = false;  // the way to a target inside the song never wraps
    while (FramesDone < target && !Done) {
        if (stop && stop()) {
            Looping = looping;
            return false;
        }
        Render(scratch, static_cast<std::size_t>(std::min<std::uint64_t>(SettleChunk, target - FramesDone)));
    }
    Looping = looping;
    return true;
}

void AdlibSong::SetChannelMuted(int channel, bool muted) {
    if (channel >= 0 && channel < Voices) Front.SetVoiceMuted(channel, muted);
}

StepEnd AdlibSong::MeasureLength(const StopAsked& stop) {
    Front.Muted = true;
    Player->rewind(0);
    Clock = {};
    StepEnd end = StepSong(*Player, Clock, INFINITY, stop);
    constexpr double MaxFrames = MaxSongSeconds * SampleRate;
    LengthFrames = static_cast<std::uint64_t>(std::min(Clock.NextTick, MaxFrames));
    Voices = Front.PercussionSeen ? PercussionVoices : MelodicVoices;
    Front.Muted = false;
    FromTheStart();
    Known.Title = Player->gettitle();
    Known.Format = Player->gettype();
    Known.TotalSeconds = static_cast<double>(LengthFrames) / SampleRate;
    Known.Channels = Voices;
    return end;
}

}  // namespace player

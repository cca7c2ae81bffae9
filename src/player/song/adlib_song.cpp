// The AdLib song: ROL and MUS through libadplug on one Nuked OPL3 chip. Its length is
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

AdlibSong::AdlibSong(SongKind kind) : Which(kind), Chip(SampleRate), Front(Chip) {
    if (kind == SongKind::Rol) Player = std::make_unique<CrolPlayer>(&Front);
    else Player = std::make_unique<CmusPlayer>(&Front);
}

void AdlibSong::Position(SongPosition& p) const {
    p.Frame = FramesDone;
    p.Seconds = static_cast<double>(FramesDone) / SampleRate;
}

std::size_t AdlibSong::Render(std::int16_t* out, std::size_t frames) {
    std::size_t done = 0;
    while (done < frames && !Done) {
        if (FramesDone >= LengthFrames) {
            Done = true;
            break;
        }
        if (Clock.NextTick < static_cast<double>(FramesDone) + 1) {
            StepEnd end;
            if (!TakeTick(*Player, Clock, end)) Done = true;
            continue;
        }
        // Each tick lasts at least 4.8 frames (RefreshIsSane), so every pass makes some.
        auto dueIn = static_cast<std::uint64_t>(Clock.NextTick - static_cast<double>(FramesDone));
        std::size_t n = std::min<std::uint64_t>({frames - done, dueIn, LengthFrames - FramesDone, ChipChunk});
        Chip.update(out + 2 * done, static_cast<int>(n));
        done += n;
        FramesDone += n;
    }
    return done;
}

bool AdlibSong::Seek(double seconds, const StopAsked& stop) {
    double frames = std::isfinite(seconds) ? seconds * SampleRate : 0;
    auto target = static_cast<std::uint64_t>(std::clamp(frames, 0.0, static_cast<double>(LengthFrames)));
    // From the start again, the registers kept on the real chip but nothing rendered up to
    // the settling stretch; that is rendered and thrown away, so that the notes held at the
    // target have gone through their envelopes as the song played them there.
    const std::uint64_t settleFrom = target - std::min<std::uint64_t>(target, SettleFrames);
    Front.Muted = false;
    Player->rewind(0);
    Clock = {};
    Done = false;
    StepEnd end = StepSong(*Player, Clock, static_cast<double>(settleFrom) + 1, stop);
    if (end == StepEnd::Reached) {
        FramesDone = settleFrom;
        return Settle(target, stop);
    }
    FramesDone = end == StepEnd::SongEnded ? LengthFrames
                                           : std::min(LengthFrames, static_cast<std::uint64_t>(Clock.NextTick));
    if (end != StepEnd::Stopped) Done = true;
    return end != StepEnd::Stopped && end != StepEnd::BadRate;
}

bool AdlibSong::Settle(std::uint64_t target, const StopAsked& stop) {
    std::int16_t scratch[2 * SettleChunk];
    while (FramesDone < target && !Done) {
        if (stop && stop()) return false;
        Render(scratch, static_cast<std::size_t>(std::min<std::uint64_t>(SettleChunk, target - FramesDone)));
    }
    return true;
}

StepEnd AdlibSong::MeasureLength(const StopAsked& stop) {
    Front.Muted = true;
    Player->rewind(0);
    Clock = {};
    StepEnd end = StepSong(*Player, Clock, INFINITY, stop);
    constexpr double MaxFrames = MaxSongSeconds * SampleRate;
    LengthFrames = static_cast<std::uint64_t>(std::min(Clock.NextTick, MaxFrames));
    Front.Muted = false;
    Player->rewind(0);
    Clock = {};
    FramesDone = 0;
    Known.Title = Player->gettitle();
    Known.Format = Player->gettype();
    Known.TotalSeconds = static_cast<double>(LengthFrames) / SampleRate;
    return end;
}

}  // namespace player

#include "player/song/adlib_stepping.h"

#include <cmath>

#include <adplug/player.h>

namespace player {

bool RefreshIsSane(float hz) { return std::isfinite(hz) && hz >= 1 && hz <= 10000; }

bool TakeTick(CPlayer& song, SongClock& clock, StepEnd& end) {
    if (!song.update()) {
        end = StepEnd::SongEnded;
        return false;
    }
    float hz = song.getrefresh();
    if (!RefreshIsSane(hz)) {
        end = StepEnd::BadRate;
        return false;
    }
    clock.NextTick += SampleRate / static_cast<double>(hz);
    ++clock.Ticks;
    return true;
}

StepEnd StepSong(CPlayer& song, SongClock& clock, double until, const StopAsked& stop) {
    constexpr double MaxFrames = MaxSongSeconds * SampleRate;
    StepEnd end = StepEnd::Reached;
    while (clock.NextTick < until) {
        if (clock.Ticks >= MaxSongTicks || clock.NextTick >= MaxFrames) return StepEnd::Limit;
        if (clock.Ticks % TicksPerStopCheck == TicksPerStopCheck - 1 && stop && stop()) return StepEnd::Stopped;
        if (!TakeTick(song, clock, end)) return end;
    }
    return StepEnd::Reached;
}

}  // namespace player

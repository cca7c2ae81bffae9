// Stepping an AdLib song through its events without rendering it: the song's length, and a
// seek. libadplug's own songlength() has no bound against a damaged song and stops at ten
// minutes of a sound one; this one bounds song time and ticks (never wall-clock time, so a
// length does not depend on the machine) and checks the song's tick rate at every tick.
#pragma once

#include <cstdint>

#include "player/song/song.h"

class CPlayer;

namespace player {

constexpr double MaxSongSeconds = 2 * 60 * 60;
constexpr std::uint64_t MaxSongTicks = 10'000'000;
// Ticks between two looks at the stop question: a few milliseconds of stepping.
constexpr std::uint64_t TicksPerStopCheck = 4096;

// A tick rate the song may ask for: 1 to 10 000 ticks a second (4.8 to 48 000 frames a tick).
bool RefreshIsSane(float hz);

// Where a song stands: the ticks taken since its start and the frame at which the next one
// is due. A tick is taken before frame f is rendered when it is due before f + 1.
struct SongClock {
    std::uint64_t Ticks = 0;
    double NextTick = 0;
};

enum class StepEnd { Reached, SongEnded, Limit, BadRate, Stopped };

// Takes the song's ticks that are due before frame until (all of them: pass infinity),
// within MaxSongSeconds and MaxSongTicks, asking stop every TicksPerStopCheck ticks.
StepEnd StepSong(CPlayer& song, SongClock& clock, double until, const StopAsked& stop);

// The next tick: false when the song has ended or asks for a rate out of bounds (how is
// then told by end).
bool TakeTick(CPlayer& song, SongClock& clock, StepEnd& end);

}  // namespace player

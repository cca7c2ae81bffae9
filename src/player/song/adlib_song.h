// The AdLib song's own type, shared by its playing (adlib_song.cpp) and its load
// (adlib_load.cpp); nothing outside song/ includes it.
#pragma once

#include <cstdint>
#include <memory>

#include <adplug/nemuopl.h>
#include <adplug/player.h>

#include "player/song/adlib_stepping.h"
#include "player/song/song.h"

namespace player {

class AdlibSong final : public Song {
public:
    explicit AdlibSong(SongKind kind);

    SongKind Kind() const override { return Which; }
    bool Ended() const override { return Done; }
    SongFacts Facts() const override { return Known; }
    void Position(SongPosition& p) const override;
    std::size_t Render(std::int16_t* out, std::size_t frames) override;
    bool Seek(double seconds, const StopAsked& stop) override;

    // How much of the way to a seek's target is rendered unheard: the time a held note's
    // envelope takes to fall to where it stays, for the instruments songs use.
    static constexpr std::uint64_t SettleFrames = SampleRate;
    static constexpr std::size_t SettleChunk = 1024;

    // The song's length by its events, stepped on the muted chip; then back at its start.
    StepEnd MeasureLength(const StopAsked& stop);
    // Renders unheard up to target; false when stop broke it off (the song then plays on
    // from where it got to).
    bool Settle(std::uint64_t target, const StopAsked& stop);

    SongKind Which;
    CNemuopl Chip;
    ForwardingOpl Front;
    std::unique_ptr<CPlayer> Player;
    SongClock Clock;
    std::uint64_t LengthFrames = 0, FramesDone = 0;
    bool Done = false;
    SongFacts Known;
};

}  // namespace player

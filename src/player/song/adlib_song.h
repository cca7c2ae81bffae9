// The AdLib song's own type, shared by its playing (adlib_song.cpp) and its load
// (adlib_load.cpp); nothing outside song/ includes it.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>

#include <adplug/player.h>

#include "player/song/adlib_chip.h"
#include "player/song/adlib_front.h"
#include "player/song/adlib_stepping.h"
#include "player/song/adlib_voices.h"
#include "player/song/song.h"

namespace player {

class AdlibSong final : public Song {
public:
    AdlibSong(SongKind kind, OplEmulator chip);

    SongKind Kind() const override { return Which; }
    bool Ended() const override { return Done; }
    SongFacts Facts() const override { return Known; }
    void Position(SongPosition& p) const override;
    std::size_t Render(std::int16_t* out, std::size_t frames) override;
    bool Seek(double seconds, const StopAsked& stop) override;
    int MutableChannels() const override { return Voices; }
    void SetChannelMuted(int channel, bool muted) override;
    bool ChannelMuted(int channel) const override { return Front.VoiceMuted(channel); }
    void SetLooping(bool looping) override { Looping = looping; }

    // How much of the way to a seek's target is rendered unheard: the time a held note's
    // envelope takes to fall to where it stays, for the instruments songs use.
    static constexpr std::uint64_t SettleFrames = SampleRate;
    static constexpr std::size_t SettleChunk = 1024;
    // The chip's state is kept this often while the song renders, for the last KeptStates
    // times: a seek into that stretch (a mute's new render of what the output holds) goes
    // on from there at once, exactly as the song sounded.
    static constexpr std::uint64_t KeepEvery = SampleRate / 20;
    static constexpr std::size_t KeptStates = 40;

    // The song's length by its events, stepped on the muted chip; then back at its start.
    StepEnd MeasureLength(const StopAsked& stop);
    // Renders unheard up to target; false when stop broke it off (the song then plays on
    // from where it got to).
    bool Settle(std::uint64_t target, const StopAsked& stop);

    struct Kept {
        std::uint64_t Frame = 0;
        SongClock Clock;
        ChipState Chip;
        ForwardingOpl::Kept Front;
    };
    void Keep();
    // Back at a kept state: the song's ticks taken again without the chip, the chip as kept.
    bool BackTo(const Kept& kept, const StopAsked& stop);
    void FromTheStart();

    SongKind Which;
    AdlibChip Chip;
    ForwardingOpl Front;
    std::unique_ptr<CPlayer> Player;
    SongClock Clock;
    std::uint64_t LengthFrames = 0, FramesDone = 0;
    bool Done = false, Looping = false;
    int Voices = MelodicVoices;
    SongFacts Known;
    std::vector<InstrumentSound> Sounds;  // of Known.Instruments
    std::deque<Kept> States;
};

}  // namespace player

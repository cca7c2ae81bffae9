// The chip in front of the real one, which every write of the song passes through. It keeps
// what the song wrote, and mutes in the chip's own terms: the operators of a muted voice get
// the lowest output level, whatever the song writes there, so a held note falls silent at
// once and comes back at once, at the level the song gave it, when the voice is brought back.
#pragma once

#include <array>
#include <cstdint>

#include <adplug/opl.h>

namespace player {

// The voices a listener can mute: nine melodic ones, or with the percussion mode six melodic
// and bass drum, snare, tom-tom, cymbal, hi-hat.
constexpr int MelodicVoices = 9, PercussionVoices = 11;

// The operator slots (counted as adlib_chip.h's SlotLevel counts them) that sound voice v
// (from 0); -1 for none. Slots[1] is the one whose level is the voice's.
struct VoiceSlots {
    int Slots[2] = {-1, -1};
};
VoiceSlots SlotsOfVoice(int voice, bool percussion);

class ForwardingOpl : public Copl {
public:
    explicit ForwardingOpl(Copl& real) : Real(real) { currType = real.gettype(); }
    void write(int reg, int val) override;
    void setchip(int n) override {
        Copl::setchip(n);
        Real.setchip(n);
    }
    int getchip() override { return Real.getchip(); }
    void init() override;
    void update(short* buf, int samples) override { Real.update(buf, samples); }

    void SetVoiceMuted(int voice, bool muted);
    // The output levels written again as the song's writes and the mutes have them (after
    // the chip's state was put back).
    void RewriteLevels();
    bool VoiceMuted(int voice) const { return voice >= 0 && voice < PercussionVoices && MutedVoices[voice]; }
    bool Percussion() const { return (State.Written[0][0xBD] & 0x20) != 0; }
    // What the song last wrote to a register of the first register set.
    std::uint8_t Register(int reg) const { return State.Written[0][reg & 0xFF]; }

    // Writes stop here (a song stepped in silence for its length); nothing is kept then.
    bool Muted = false;
    // The percussion mode was asked for at some time, muted or not.
    bool PercussionSeen = false;
    // What the song wrote, and the output levels the chip was given, which
    // a kept chip state keeps too.
    struct Kept {
        std::array<std::array<std::uint8_t, 256>, 2> Written{};
        std::array<int, 18> LevelSent{};
    } State;

private:
    // The output level register of a slot as the chip is to have it; unless always, only
    // when the chip has another.
    void WriteLevel(int slot, bool always);
    bool SlotMuted(int slot) const;

    Copl& Real;
    std::array<bool, PercussionVoices> MutedVoices{};
};

}  // namespace player

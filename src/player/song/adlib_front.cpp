#include "player/song/adlib_front.h"

namespace player {

namespace {

constexpr int LevelRegisters = 0x40, RhythmRegister = 0xBD;

int RegisterOffset(int slot) { return (slot / 6) * 8 + slot % 6; }
// The slot behind a register offset of 0x40 .. 0x55; -1 for the gaps.
int SlotAt(int offset) { return offset % 8 < 6 ? (offset / 8) * 6 + offset % 8 : -1; }
int Modulator(int channel) { return (channel / 3) * 6 + channel % 3; }

}  // namespace

VoiceSlots SlotsOfVoice(int voice, bool percussion) {
    VoiceSlots v;
    if (voice < 0 || voice >= (percussion ? PercussionVoices : MelodicVoices)) return v;
    if (!percussion || voice < 6) {
        v.Slots[0] = Modulator(voice);
        v.Slots[1] = Modulator(voice) + 3;
        return v;
    }
    switch (voice) {
    case 6: v.Slots[0] = Modulator(6), v.Slots[1] = Modulator(6) + 3; break;  // bass drum
    case 7: v.Slots[1] = Modulator(7) + 3; break;                             // snare
    case 8: v.Slots[1] = Modulator(8); break;                                 // tom-tom
    case 9: v.Slots[1] = Modulator(8) + 3; break;                             // cymbal
    default: v.Slots[1] = Modulator(7); break;                                // hi-hat
    }
    return v;
}

bool ForwardingOpl::SlotMuted(int slot) const {
    const bool percussion = Percussion();
    for (int v = 0; v < (percussion ? PercussionVoices : MelodicVoices); ++v) {
        if (!MutedVoices[static_cast<std::size_t>(v)]) continue;
        VoiceSlots s = SlotsOfVoice(v, percussion);
        if (s.Slots[0] == slot || s.Slots[1] == slot) return true;
    }
    return false;
}

void ForwardingOpl::WriteLevel(int slot, bool always) {
    const int reg = LevelRegisters + RegisterOffset(slot);
    const int val = State.Written[0][static_cast<std::size_t>(reg)];
    // The key scale bits kept, the level the lowest: -47.25 dB under the envelope, and
    // the envelope's own end below that.
    const int level = SlotMuted(slot) ? (val & 0xC0) | 0x3F : val;
    int& sent = State.LevelSent[static_cast<std::size_t>(slot)];
    // A write the song did not make costs the chip's write queue time: only what changes.
    if (!always && sent == level) return;
    Real.write(reg, level);
    sent = level;
}

void ForwardingOpl::write(int reg, int val) {
    reg &= 0xFF;
    if (reg == RhythmRegister && (val & 0x20)) PercussionSeen = true;
    if (Muted) return;
    const int chip = currChip == 1 ? 1 : 0;
    const bool modeChanged = chip == 0 && reg == RhythmRegister && ((State.Written[0][RhythmRegister] ^ val) & 0x20);
    State.Written[static_cast<std::size_t>(chip)][static_cast<std::size_t>(reg)] = static_cast<std::uint8_t>(val);
    const int slot = reg >= LevelRegisters && reg < LevelRegisters + 0x16 ? SlotAt(reg - LevelRegisters) : -1;
    if (chip == 0 && slot >= 0)
        WriteLevel(slot, true);
    else
        Real.write(reg, val);
    // Which slots a muted voice owns changes with the percussion mode.
    if (modeChanged)
        for (int s = 0; s < 18; ++s) WriteLevel(s, false);
}

void ForwardingOpl::init() {
    if (Muted) return;
    Real.init();
    State = {};  // the chip's registers are all 0 after its reset
    // A muted voice stays muted across the chip's reset.
    for (int s = 0; s < 18; ++s) WriteLevel(s, false);
}

void ForwardingOpl::SetVoiceMuted(int voice, bool muted) {
    if (voice < 0 || voice >= PercussionVoices) return;
    MutedVoices[static_cast<std::size_t>(voice)] = muted;
    RewriteLevels();
}

void ForwardingOpl::RewriteLevels() {
    if (Muted) return;
    const int was = Real.getchip();
    Real.setchip(0);
    for (int s = 0; s < 18; ++s) WriteLevel(s, false);
    Real.setchip(was);
}

}  // namespace player

#include "player/song/adlib_voices.h"

#include <cmath>

#include "dosnames/dosname.h"
#include "player/song/banks.h"

namespace player {

namespace {

unsigned U16(const Bytes& b, std::size_t at) { return b[at] | (b[at + 1] << 8); }
unsigned long U32(const Bytes& b, std::size_t at) {
    return U16(b, at) | (static_cast<unsigned long>(U16(b, at + 2)) << 16);
}

// Operator fields as both banks order them: ksl, multiple, feedback, attack, sustain level,
// sustaining, decay, release, output level, am, vibrato, ksr, fm.
std::array<std::uint8_t, 3> Registers(const unsigned f[13]) {
    return {static_cast<std::uint8_t>((f[9] & 1) << 7 | (f[10] & 1) << 6 | (f[5] & 1) << 5 | (f[11] & 1) << 4 |
                                      (f[1] & 15)),
            static_cast<std::uint8_t>((f[3] & 15) << 4 | (f[6] & 15)),
            static_cast<std::uint8_t>((f[4] & 15) << 4 | (f[7] & 15))};
}

int RegisterOffset(int slot) { return (slot / 6) * 8 + slot % 6; }

// The channel whose frequency a voice sounds at, and its key-on bit in 0xBD (0: in 0xB0+).
void ChannelOf(int voice, bool percussion, int& channel, int& rhythmBit) {
    static const int Channels[] = {6, 7, 8, 8, 7}, Bits[] = {0x10, 0x08, 0x04, 0x02, 0x01};
    channel = voice;
    rhythmBit = 0;
    if (percussion && voice >= 6) {
        channel = Channels[voice - 6];
        rhythmBit = Bits[voice - 6];
    }
}

}  // namespace

bool SoundInBnk(const Bytes& b, const std::string& name, InstrumentSound& sound) {
    if (!IsBnk(b)) return false;
    constexpr std::size_t Name = 12, Record = 30;
    const unsigned used = U16(b, 8);
    const std::size_t names = U32(b, 12), data = U32(b, 16);
    for (unsigned i = 0; i < used; ++i) {
        std::size_t at = names + i * Name;
        std::string entry;
        for (std::size_t k = 0; k < 9 && b[at + 3 + k]; ++k) entry += static_cast<char>(b[at + 3 + k]);
        if (!dosname::SameName(entry, name)) continue;
        std::size_t rec = data + U16(b, at) * Record;
        if (rec + Record > b.size()) return false;
        unsigned mod[13], car[13];
        for (int k = 0; k < 13; ++k)
            mod[k] = b[rec + 2 + static_cast<std::size_t>(k)], car[k] = b[rec + 15 + static_cast<std::size_t>(k)];
        sound.Mod = Registers(mod);
        sound.Car = Registers(car);
        return true;
    }
    return false;
}

bool SoundInSnd(const Bytes& b, unsigned timbre, InstrumentSound& sound) {
    if (!IsSnd(b) || timbre >= U16(b, 2)) return false;
    const std::size_t rec = U16(b, 4) + 56ul * timbre;
    unsigned mod[13], car[13];
    for (int k = 0; k < 13; ++k) mod[k] = U16(b, rec + 2 * k), car[k] = U16(b, rec + 26 + 2 * k);
    sound.Mod = Registers(mod);
    sound.Car = Registers(car);
    return true;
}

std::vector<VoiceNow> VoicesNow(const ForwardingOpl& front, const AdlibChip& chip,
                                const std::vector<InstrumentSound>& sounds, int voices) {
    std::vector<VoiceNow> out(static_cast<std::size_t>(voices));
    const bool percussion = front.Percussion();
    for (int v = 0; v < voices; ++v) {
        VoiceNow& now = out[static_cast<std::size_t>(v)];
        const VoiceSlots slots = SlotsOfVoice(v, percussion);
        if (slots.Slots[1] < 0) continue;
        auto regs = [&](int slot) {
            const int off = RegisterOffset(slot);
            return std::array<std::uint8_t, 3>{front.Register(0x20 + off), front.Register(0x60 + off),
                                               front.Register(0x80 + off)};
        };
        InstrumentSound held;
        held.Car = regs(slots.Slots[1]);
        if (slots.Slots[0] >= 0) held.Mod = regs(slots.Slots[0]);
        for (std::size_t i = 0; i < sounds.size() && now.Instrument < 0; ++i) {
            // A percussion voice of one operator holds one of the instrument's two.
            const bool match =
                slots.Slots[0] >= 0 ? sounds[i] == held : sounds[i].Mod == held.Car || sounds[i].Car == held.Car;
            if (match) now.Instrument = static_cast<int>(i);
        }
        int channel = 0, rhythmBit = 0;
        ChannelOf(v, percussion, channel, rhythmBit);
        const int b0 = front.Register(0xB0 + channel);
        const bool keyed = rhythmBit ? (front.Register(0xBD) & rhythmBit) != 0 : (b0 & 0x20) != 0;
        const int fnum = front.Register(0xA0 + channel) | (b0 & 3) << 8, block = (b0 >> 2) & 7;
        if (keyed && fnum > 0) {
            const double hz = fnum * 49716.0 / std::ldexp(1.0, 20 - block);
            now.Note = static_cast<int>(std::lround(69 + 12 * std::log2(hz / 440)));
        }
        const float level = SlotLevel(chip, slots.Slots[1]);
        if (level >= 0) {
            now.Level = level;
        } else {
            // The chip keeps its envelope to itself: the level the song set, while keyed on.
            const int tl = front.Register(0x40 + RegisterOffset(slots.Slots[1])) & 0x3F;
            const bool muted = front.VoiceMuted(v);
            now.Level = keyed && !muted ? static_cast<float>(std::pow(10.0, -tl * 0.75 / 20)) : 0.0f;
        }
    }
    return out;
}

}  // namespace player

// What each voice of an AdLib song is doing, read from the chip: the instrument (the bank's
// instrument whose operator settings the voice's registers hold), the note (from its
// frequency registers while keyed on) and its level (the envelope, where the chip tells it).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "player/song/adlib_chip.h"
#include "player/song/adlib_front.h"
#include "player/song/song.h"
#include "player/song/song_files.h"

namespace player {

// An instrument as the chip holds it: registers 0x20, 0x60 and 0x80 of its two operators
// (what a song's volume leaves alone).
struct InstrumentSound {
    std::array<std::uint8_t, 3> Mod{}, Car{};
    bool operator==(const InstrumentSound& o) const { return Mod == o.Mod && Car == o.Car; }
};

// The sound of a BNK bank's instrument by name (any case), of a SND bank's timbre by number;
// false when the bank has none such.
bool SoundInBnk(const Bytes& bank, const std::string& name, InstrumentSound& sound);
bool SoundInSnd(const Bytes& bank, unsigned timbre, InstrumentSound& sound);

// The voices as they sound now; sounds[i] is the sound of SongFacts::Instruments[i].
std::vector<VoiceNow> VoicesNow(const ForwardingOpl& front, const AdlibChip& chip,
                                const std::vector<InstrumentSound>& sounds, int voices);

}  // namespace player

#include "player/song/adlib_chip.h"

#include <cmath>
#include <cstring>
#include <iterator>

#include <adplug/emuopl.h>
#include <adplug/kemuopl.h>
#include <adplug/wemuopl.h>
extern "C" {
#include <adplug/nukedopl.h>
}

#include "dosnames/dosname.h"

namespace player {

class NukedChip final : public Copl {
public:
    explicit NukedChip(int rate) : Rate(rate) {
        std::memset(&State, 0, sizeof State);
        OPL3_Reset(&State, static_cast<Bit32u>(rate));
    }
    void update(short* buf, int samples) override { OPL3_GenerateStream(&State, buf, static_cast<Bit32u>(samples)); }
    void write(int reg, int val) override {
        OPL3_WriteRegBuffered(&State, static_cast<Bit16u>((currChip << 8) | reg), static_cast<Bit8u>(val));
    }
    void init() override { OPL3_Reset(&State, static_cast<Bit32u>(Rate)); }

    // The chip's pointers all point into itself: a copy restored to the same place is whole.
    opl3_chip State;
    int Rate;
};

namespace {

const EmulatorRow Emulators[] = {
    {OplEmulator::Nuked, "nuked", "Nuked OPL3"},
    {OplEmulator::Woody, "woody", "Woody OPL"},
    {OplEmulator::Ken, "ken", "Ken Silverman's OPL2"},
    {OplEmulator::Satoh, "satoh", "Tatsuyuki Satoh's OPL2"},
};

}  // namespace

const EmulatorRow* EmulatorNamed(const char* value) {
    if (!value || !*value) return &Emulators[0];
    for (const EmulatorRow& r : Emulators)
        if (dosname::Upper(value) == dosname::Upper(r.Name)) return &r;
    return nullptr;
}

const EmulatorRow& RowOf(OplEmulator which) {
    for (const EmulatorRow& r : Emulators)
        if (r.Which == which) return r;
    return Emulators[0];
}

std::string UnknownEmulatorProblem(const std::string& value) {
    std::string shown;
    for (unsigned char c : value.substr(0, 24)) shown += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    if (value.size() > 24) shown += "...";
    std::string names;
    const std::size_t n = std::size(Emulators);
    for (std::size_t i = 0; i < n; ++i)
        names += (i == 0 ? "" : i + 1 == n ? " or " : ", ") + std::string(Emulators[i].Name);
    return "QUIRNET_OPL is \"" + shown + "\", which names no OPL emulator. It may be " + names +
           " (nuked when it is not set).";
}

AdlibChip MakeChip(OplEmulator which, int rate) {
    AdlibChip chip;
    switch (which) {
    case OplEmulator::Woody: chip.Emulator = std::make_unique<CWemuopl>(rate, true, true); break;
    // Ken Silverman's emulator keeps its state in the library's globals: one chip at a time.
    case OplEmulator::Ken: chip.Emulator = std::make_unique<CKemuopl>(rate, true, true); break;
    case OplEmulator::Satoh: chip.Emulator = std::make_unique<CEmuopl>(rate, true, true); break;
    case OplEmulator::Nuked: {
        auto nuked = std::make_unique<NukedChip>(rate);
        chip.Nuked = nuked.get();
        chip.Emulator = std::move(nuked);
        break;
    }
    }
    return chip;
}

bool KeepState(const AdlibChip& chip, ChipState& into) {
    if (!chip.Nuked) return false;
    into.Bytes.resize(sizeof(opl3_chip));
    std::memcpy(into.Bytes.data(), &chip.Nuked->State, sizeof(opl3_chip));
    return true;
}

void RestoreState(const AdlibChip& chip, const ChipState& from) {
    if (chip.Nuked && from.Bytes.size() == sizeof(opl3_chip))
        std::memcpy(&chip.Nuked->State, from.Bytes.data(), sizeof(opl3_chip));
}

float SlotLevel(const AdlibChip& chip, int slot) {
    if (!chip.Nuked || slot < 0 || slot >= 18) return -1;
    const opl3_slot& s = chip.Nuked->State.slot[slot];
    // eg_out counts steps of 0.1875 dB below full level, 511 being silence.
    return s.eg_out >= 511 ? 0.0f : static_cast<float>(std::pow(10.0, -s.eg_out * 0.1875 / 20));
}

}  // namespace player

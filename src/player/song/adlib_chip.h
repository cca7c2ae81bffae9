// The OPL emulators an AdLib song plays on, one row each, chosen by QUIRNET_OPL. Nuked
// (the default) is driven here directly, so that its state can be read for the voices'
// levels and kept and restored for a quick seek; the others are libadplug's own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <adplug/opl.h>

#include "player/song/song.h"

namespace player {

struct EmulatorRow {
    OplEmulator Which;
    const char* Name;   // as QUIRNET_OPL names it
    const char* Title;  // as the voices page shows it
};

// The row QUIRNET_OPL's value names (any case; unset or empty: nuked); null for none.
const EmulatorRow* EmulatorNamed(const char* value);
const EmulatorRow& RowOf(OplEmulator which);
// The box's text for a value that names none, the value shown safely and shortened.
std::string UnknownEmulatorProblem(const std::string& value);

// Nuked OPL3 as libadplug's CNemuopl drives it (buffered writes, the same stream), with its
// state open to us.
class NukedChip;

struct AdlibChip {
    std::unique_ptr<Copl> Emulator;
    NukedChip* Nuked = nullptr;  // the emulator, when it is Nuked
};
AdlibChip MakeChip(OplEmulator which, int rate);

// The chip's state at one moment, to go back to; only Nuked can.
struct ChipState {
    std::vector<std::uint8_t> Bytes;
};
bool KeepState(const AdlibChip& chip, ChipState& into);
void RestoreState(const AdlibChip& chip, const ChipState& from);

// The output level (0 .. 1) of one operator slot as the chip's envelope has it now; negative
// when the chip cannot tell. Slots are counted without the register map's gaps: channel c's
// modulator is (c / 3) * 6 + c % 3, its carrier the slot three on.
float SlotLevel(const AdlibChip& chip, int slot);

}  // namespace player

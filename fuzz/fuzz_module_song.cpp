// A module, loaded and played as trak.exe does.
#include "adlib_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string song = fuzzsong::Put("SONG.MOD", data, size);
    player::LoadOutcome loaded = player::LoadModuleSong(song);
    fuzzsong::Play(loaded);
    return 0;
}

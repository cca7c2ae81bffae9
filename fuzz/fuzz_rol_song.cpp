// A ROL song and its STANDARD.BNK, loaded and played as playrol.exe does.
#include "adlib_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsong::Split s;
    if (!fuzzsong::SplitInput(data, size, s)) return 0;
    std::string song = fuzzsong::Put("SONG.ROL", s.Song, s.SongSize);
    std::string bank = fuzzsong::Put("STANDARD.BNK", s.Bank, s.BankSize);
    player::LoadOutcome loaded = player::LoadAdlibSong(player::SongKind::Rol, song, bank, [] { return false; });
    fuzzsong::Play(loaded);
    return 0;
}

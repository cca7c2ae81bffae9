// A MUS song and its SND timbre bank, loaded and played as play.exe does.
#include "adlib_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsong::Split s;
    if (!fuzzsong::SplitInput(data, size, s)) return 0;
    std::string song = fuzzsong::Put("SONG.MUS", s.Song, s.SongSize);
    std::string bank = fuzzsong::Put("SONG.SND", s.Bank, s.BankSize);
    player::LoadOutcome loaded = player::LoadAdlibSong(player::SongKind::Mus, song, bank, [] { return false; });
    fuzzsong::Play(loaded);
    return 0;
}

// A module, loaded and played as trak.exe does.
#include "adlib_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string song = fuzzsong::Put("SONG.MOD", data, size);
    player::LoadOutcome loaded = player::LoadModuleSong(song);
    fuzzsong::Play(loaded);
    if (!loaded.Loaded) return 0;
    // The listener's keys on it: channels muted (in range and out), looped past its end.
    player::Song& s = *loaded.Loaded;
    const int channels = s.MutableChannels();
    if (channels < 0 || channels > 4096) std::abort();
    for (int c : {-1, 0, channels / 2, channels - 1, channels, 1 << 30}) {
        s.SetChannelMuted(c, true);
        if (s.ChannelMuted(c) != (c >= 0 && c < channels)) std::abort();
    }
    s.SetLooping(true);
    const double total = s.Facts().TotalSeconds;
    s.Seek(total > 1 ? total - 0.5 : 0, [] { return false; });
    std::vector<std::int16_t> pcm(2 * 4800 + 2, 0x5A5A);
    for (int i = 0; i < 4; ++i) {
        if (s.Render(pcm.data(), 4800) != 4800 || pcm.back() != 0x5A5A) std::abort();  // a loop never ends
        player::SongPosition p;
        s.Position(p);
        if (total > 0 && p.Seconds > total + 1) std::abort();  // the clock stays in the song
    }
    s.SetLooping(false);
    return 0;
}

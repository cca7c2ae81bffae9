// A ProTracker module of our own whose every channel holds one steady tone of its own pitch:
// channel c plays sample c % 4, a looped sine of 64 >> (c % 4) bytes a cycle, struck once at
// the start at period 214 (about 259, 518, 1036 and 2072 Hz), so that a recording tells which
// channels sound. Orders: `orders` times its one pattern; restart: the order a loop goes back
// to.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace tonemod {

inline constexpr int Period = 214;
// The tone's frequency for a channel at the tests' rate.
inline double ToneHz(int channel) { return 3546894.6 / Period / static_cast<double>(64 >> (channel % 4)); }

inline std::vector<std::uint8_t> ToneMod(int channels, int orders, int restart = 0,
                                         const std::string& title = "Tones") {
    std::vector<std::uint8_t> b;
    auto put = [&b](unsigned v) { b.push_back(static_cast<std::uint8_t>(v)); };
    auto field = [&](const std::string& s, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) put(i < s.size() ? static_cast<unsigned char>(s[i]) : 0);
    };
    field(title, 20);
    for (int s = 0; s < 31; ++s) {
        const unsigned words = s < 4 ? 64u >> s : 0;  // two cycles, in words
        field(s < 4 ? "tone " + std::to_string(s + 1) : "", 22);
        put(words >> 8), put(words & 0xFF);
        put(0), put(s < 4 ? 48 : 0);
        put(0), put(0);
        put(s < 4 ? words >> 8 : 0), put(s < 4 ? words & 0xFF : 1);
    }
    put(static_cast<unsigned>(orders)), put(static_cast<unsigned>(restart));
    for (int i = 0; i < 128; ++i) put(0);
    const std::string tag = channels == 4   ? "M.K."
                            : channels < 10 ? std::to_string(channels) + "CHN"
                                            : std::to_string(channels) + "CH";
    field(tag, 4);
    for (int row = 0; row < 64; ++row)
        for (int c = 0; c < channels; ++c) {
            const bool strike = row == 0;
            const unsigned sample = static_cast<unsigned>(c % 4 + 1);
            put(strike ? (sample & 0x10) | (Period >> 8) : 0), put(strike ? Period & 0xFF : 0);
            put(strike ? (sample & 0x0F) << 4 : 0), put(0);
        }
    for (int s = 0; s < 4; ++s) {
        const int cycle = 64 >> s;
        for (int i = 0; i < 2 * cycle; ++i)
            put(static_cast<std::uint8_t>(static_cast<std::int8_t>(std::lround(100 * std::sin(2 * M_PI * i / cycle)))));
    }
    return b;
}

}  // namespace tonemod

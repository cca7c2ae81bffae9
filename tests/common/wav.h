// Reading the WAV files the players render: the one reader of the unit and terminal tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

namespace testwav {

struct WavLoudness {
    bool Valid = false;  // a RIFF WAVE file of 8- or 16-bit PCM
    unsigned Bits = 0, Channels = 0, Rate = 0;
    double Seconds = 0;
    double Rms = 0;  // 0 .. 1 of full scale
};

// Measures a PCM WAV file, or the part of it that starts at fromSeconds and lasts
// forSeconds (a negative length: to the end).
inline WavLoudness MeasureWav(const std::string& path, double fromSeconds = 0, double forSeconds = -1) {
    WavLoudness w;
    std::ifstream in(path, std::ios::binary);
    std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u16 = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
    };
    auto u32 = [&](std::size_t at) { return u16(at) | (u16(at + 2) << 16); };
    if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return w;
    unsigned channels = 0, rate = 0, bits = 0;
    for (std::size_t at = 12; at + 8 <= b.size();) {
        std::string id = b.substr(at, 4);
        std::size_t size = u32(at + 4);
        std::size_t body = at + 8;
        if (id == "fmt " && body + 16 <= b.size()) {
            if (u16(body) != 1) return w;  // PCM only
            channels = u16(body + 2);
            rate = u32(body + 4);
            bits = u16(body + 14);
        } else if (id == "data" && channels && rate && (bits == 8 || bits == 16)) {
            std::size_t end = std::min(b.size(), body + size);
            std::size_t bytes = bits / 8, count = (end - body) / bytes;
            const double perSecond = static_cast<double>(channels) * rate;
            std::size_t first = std::min(count, static_cast<std::size_t>(fromSeconds * perSecond));
            std::size_t last =
                forSeconds < 0 ? count : std::min(count, first + static_cast<std::size_t>(forSeconds * perSecond));
            double sum = 0;
            for (std::size_t i = first; i < last; ++i) {
                double v = bits == 16 ? static_cast<std::int16_t>(u16(body + 2 * i)) / 32768.0
                                      : (static_cast<unsigned char>(b[body + i]) - 128) / 128.0;
                sum += v * v;
            }
            w.Valid = true;
            w.Bits = bits;
            w.Channels = channels;
            w.Rate = rate;
            w.Seconds = static_cast<double>(count) / perSecond;
            w.Rms = last > first ? std::sqrt(sum / static_cast<double>(last - first)) : 0;
            return w;
        }
        at = body + size + (size & 1);
    }
    return w;
}

}  // namespace testwav

// What a listening test compares: the loudness of sound in 10 ms steps (an envelope), and
// where one stretch of it fits best in another (a recording placed in a render of the song).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pulse_server.h"

namespace envelopes {

constexpr std::size_t Block = testpulse::Rate / 100;  // an envelope step: 10 ms

using Envelope = std::vector<double>;

// The level (RMS, full scale 1) of 16-bit stereo frames kept as bytes, as the recorder keeps
// them, from frame `from` on.
inline double Rms(const std::string& pcm, std::size_t from, std::size_t frames) {
    double sum = 0;
    std::size_t end = std::min(pcm.size() / 4, from + frames);
    for (std::size_t i = 2 * from; i < 2 * end; ++i) {
        std::int16_t v;
        std::memcpy(&v, pcm.data() + 2 * i, 2);
        sum += static_cast<double>(v) * v;
    }
    return end > from ? std::sqrt(sum / (2.0 * static_cast<double>(end - from))) / 32768.0 : 0;
}

inline Envelope EnvelopeOf(const std::string& pcm, std::size_t fromFrame, std::size_t blocks) {
    Envelope e;
    for (std::size_t k = 0; k < blocks && fromFrame + (k + 1) * Block <= pcm.size() / 4; ++k)
        e.push_back(Rms(pcm, fromFrame + k * Block, Block));
    return e;
}

// The 16-bit stereo frames of a rendered WAV file; empty when it is not one at our rate.
inline std::string WavFrames(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u32 = [&](std::size_t at) {
        std::uint32_t v;
        std::memcpy(&v, b.data() + at, 4);
        return v;
    };
    if (b.size() < 44 || b.compare(0, 4, "RIFF") != 0) return "";
    for (std::size_t at = 12; at + 8 <= b.size();) {
        std::size_t size = u32(at + 4);
        if (b.compare(at, 4, "fmt ") == 0 &&
            (u32(at + 12) != static_cast<std::uint32_t>(testpulse::Rate) || b[at + 10] != 2))
            return "";
        if (b.compare(at, 4, "data") == 0) return b.substr(at + 8, std::min(size, b.size() - at - 8));
        at += 8 + size + (size & 1);
    }
    return "";
}

// How alike a and the stretch of b from bFrom are (Pearson's r); -1 where b is too short.
inline double Correlation(const Envelope& a, const Envelope& b, std::size_t bFrom) {
    std::size_t n = a.size();
    if (n == 0 || bFrom + n > b.size()) return -1;
    double ma = 0, mb = 0;
    for (std::size_t i = 0; i < n; ++i) ma += a[i], mb += b[bFrom + i];
    ma /= static_cast<double>(n), mb /= static_cast<double>(n);
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < n; ++i) {
        double x = a[i] - ma, y = b[bFrom + i] - mb;
        ab += x * y, aa += x * x, bb += y * y;
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : -1;
}

struct Match {
    double Seconds = -1;  // where in the song the stretch fits best
    double Corr = -1;
};

// The best fit within `within` seconds of `seconds`.
inline Match LocateNear(const Envelope& heard, const Envelope& song, double seconds, double within) {
    Match best;
    const auto first = static_cast<std::size_t>(std::max(0.0, seconds - within) * 100);
    const auto last = static_cast<std::size_t>(std::max(0.0, seconds + within) * 100);
    for (std::size_t at = first; at <= last && at + heard.size() <= song.size(); ++at) {
        double c = Correlation(heard, song, at);
        if (c > best.Corr) best = {static_cast<double>(at) / 100.0, c};
    }
    return best;
}

// The best fit anywhere in the song.
inline Match Locate(const Envelope& heard, const Envelope& song) {
    return LocateNear(heard, song, 0, static_cast<double>(song.size()) / 100.0);
}

}  // namespace envelopes

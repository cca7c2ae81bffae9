#include "player/song/rol_check.h"

#include <cmath>
#include <cstring>

namespace player {

namespace {

constexpr std::size_t TempoAt = 197, TempoCountAt = 201, VoicesAt = 203, Filler = 15;

struct Reader {
    const Bytes& B;
    std::size_t At = 0;
    bool Has(std::size_t n) const { return At <= B.size() && n <= B.size() - At; }
    unsigned U16(std::size_t at) const { return B[at] | (B[at + 1] << 8); }
    long I16(std::size_t at) const { return static_cast<std::int16_t>(U16(at)); }
    float F32(std::size_t at) const {
        std::uint32_t v = U16(at) | (static_cast<std::uint32_t>(U16(at + 2)) << 16);
        float f;
        std::memcpy(&f, &v, sizeof f);
        return f;
    }
};

bool Within(float v, float low, float high) { return std::isfinite(v) && v >= low && v <= high; }

// The library's tick rate: the ticks per beat (at most 60) times the tempo and multiplier.
bool RateIsSane(unsigned ticksPerBeat, float tempo, float multiplier) {
    double rate = (ticksPerBeat < 60 ? ticksPerBeat : 60) * static_cast<double>(tempo) * multiplier / 60.0;
    return std::isfinite(rate) && rate >= 1 && rate <= 10000;
}

// A section's event count: the library reads it as signed and sizes its list from it.
bool Events(Reader& r, std::size_t eventSize, long& count) {
    r.At += Filler;
    if (!r.Has(2)) return false;
    count = r.I16(r.At);
    r.At += 2;
    return count >= 0 && r.Has(eventSize * static_cast<std::size_t>(count));
}

// Events of (i16 time, float32 value), each value within low .. high.
bool ValueEvents(Reader& r, float low, float high) {
    long count = 0;
    if (!Events(r, 6, count)) return false;
    for (long i = 0; i < count; ++i, r.At += 6)
        if (!Within(r.F32(r.At + 2), low, high)) return false;
    return true;
}

}  // namespace

bool RolIsWhole(const Bytes& b) {
    Reader r{b};
    if (b.size() < VoicesAt || r.U16(0) != 0 || r.U16(2) != 4) return false;
    unsigned ticksPerBeat = r.U16(44);
    float tempo = r.F32(TempoAt);
    if (ticksPerBeat == 0 || !Within(tempo, 1, 1000) || !RateIsSane(ticksPerBeat, tempo, 1)) return false;
    long tempoEvents = r.I16(TempoCountAt);
    r.At = VoicesAt;
    if (tempoEvents < 0 || !r.Has(6 * static_cast<std::size_t>(tempoEvents))) return false;
    for (long i = 0; i < tempoEvents; ++i, r.At += 6) {
        float m = r.F32(r.At + 2);
        if (!Within(m, 0.01f, 100) || !RateIsSane(ticksPerBeat, tempo, m)) return false;
    }
    // Any mode but 0 (percussive, 11 voices) is melodic to the library.
    int voices = b[53] ? 9 : 11;
    for (int v = 0; v < voices; ++v) {
        r.At += Filler;
        if (!r.Has(2)) return false;
        // The library's tick counter is 16 bits: it must pass the last note's time.
        long last = r.I16(r.At), time = 0;
        r.At += 2;
        if (last < 0 || last >= 32767) return false;
        while (time < last) {
            if (!r.Has(4)) return false;
            long note = r.I16(r.At), duration = r.I16(r.At + 2);
            // The library adds the durations up in 16 bits.
            if (duration <= 0 || time + duration > 32767) return false;
            // 0 is a rest; the library subtracts 12 and looks the rest up in its tables.
            if (note != 0 && (note < 12 || note > 127)) return false;
            time += duration;
            r.At += 4;
        }
        long count = 0;
        if (!Events(r, 14, count)) return false;
        r.At += 14 * static_cast<std::size_t>(count);
        if (!ValueEvents(r, 0, 1) || !ValueEvents(r, 0, 2)) return false;
    }
    return true;
}

}  // namespace player

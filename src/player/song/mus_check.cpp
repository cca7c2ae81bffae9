#include "player/song/mus_check.h"

#include <algorithm>

namespace player {

namespace {

constexpr std::size_t HeaderBytes = 70;

unsigned U16(const Bytes& b, std::size_t at) { return b[at] | (b[at + 1] << 8); }
std::uint32_t U32(const Bytes& b, std::size_t at) {
    return U16(b, at) | (static_cast<std::uint32_t>(U16(b, at + 2)) << 16);
}

// The library's tick rate for a tempo (it falls back to the basic tempo for 0).
bool RateIsSane(unsigned tempo, unsigned basic, unsigned ticksPerBeat) {
    double rate = (tempo ? tempo : basic) * ticksPerBeat / 60.0;
    return rate >= 1 && rate <= 10000;
}

// Data bytes a status byte's command takes; -1 for commands the library does not know.
int DataBytes(unsigned status) {
    switch (status & 0xF0) {
    case 0x80:
    case 0x90:
    case 0xB0:
    case 0xE0: return 2;
    case 0xA0:
    case 0xC0:
    case 0xD0: return 1;
    default: return -1;
    }
}

}  // namespace

MusWalk WalkMus(const Bytes& b) {
    MusWalk w;
    if (b.size() < HeaderBytes || b[0] != 1 || b[1] != 0 || U32(b, 2) != 0) return w;
    unsigned ticksPerBeat = b[36], basic = U16(b, 60);
    std::uint32_t dataSize = U32(b, 42);
    if (!ticksPerBeat || !b[37] || !U32(b, 38) || !dataSize || !U32(b, 46) || !basic) return w;
    if (dataSize > b.size() - HeaderBytes || !RateIsSane(basic, basic, ticksPerBeat)) return w;
    std::size_t end = HeaderBytes + dataSize;
    if (b.size() >= end + 4 && U16(b, end) == 0x7777) return w;

    std::size_t at = HeaderBytes;
    unsigned status = 0;
    while (true) {
        // A delay: 0xF8 bytes of 240 ticks each, then a byte of ticks; a command follows.
        while (at < end && b[at] == 0xF8) ++at;
        if (at + 1 >= end) return w;
        ++at;
        unsigned command = b[at];
        if (command >= 0x80) {
            ++at;
        } else if (!status) {
            return w;  // running status with no status before it
        } else {
            command = status;
        }
        if (command == 0xFC) break;
        if (command == 0xF0) {
            if (at + 2 > end) return w;
            if (b[at] == 0x7F && b[at + 1] == 0) {
                // A tempo multiplier: integer and fraction (of 128), then the end byte.
                if (at + 5 > end) return w;
                unsigned tempo = (basic * b[at + 2] + ((basic * b[at + 3]) >> 7)) & 0xFFFF;
                if (!RateIsSane(tempo, basic, ticksPerBeat)) return w;
                at += 5;
            } else {
                const std::uint8_t* eox = std::find(b.data() + at, b.data() + end, 0xF7);
                if (eox == b.data() + end) return w;
                at = static_cast<std::size_t>(eox - b.data()) + 1;
            }
        } else {
            int n = DataBytes(command);
            if (n < 0 || at + static_cast<std::size_t>(n) > end) return w;
            for (int i = 0; i < n; ++i)
                if (b[at + static_cast<std::size_t>(i)] >= 0x80) return w;
            if ((command & 0xF0) == 0xC0 && std::find(w.Programs.begin(), w.Programs.end(), b[at]) == w.Programs.end())
                w.Programs.push_back(b[at]);
            status = command;
            at += static_cast<std::size_t>(n);
        }
        if (at == end) break;
    }
    w.Whole = true;
    return w;
}

}  // namespace player

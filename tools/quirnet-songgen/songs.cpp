#include "songs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include <strings.h>

namespace songgen {

namespace {

// ---- byte writing -------------------------------------------------------------------

void PutU8(Bytes& b, unsigned v) { b.push_back(static_cast<std::uint8_t>(v & 0xFF)); }
void PutU16(Bytes& b, unsigned v) {
    PutU8(b, v);
    PutU8(b, v >> 8);
}
void PutI16(Bytes& b, int v) { PutU16(b, static_cast<unsigned>(v) & 0xFFFF); }
void PutU32(Bytes& b, std::uint32_t v) {
    PutU16(b, v & 0xFFFF);
    PutU16(b, v >> 16);
}
void PutU16BE(Bytes& b, unsigned v) {
    PutU8(b, v >> 8);
    PutU8(b, v);
}
void PutF32(Bytes& b, float f) {
    std::uint32_t v;
    std::memcpy(&v, &f, sizeof v);
    PutU32(b, v);
}
// A fixed-width text field, cut or padded with zero bytes.
void PutField(Bytes& b, const std::string& s, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) PutU8(b, i < s.size() ? static_cast<unsigned char>(s[i]) : 0u);
}
void PutZeros(Bytes& b, std::size_t n) { b.insert(b.end(), n, 0); }

// ---- tunes --------------------------------------------------------------------------

struct Random {
    std::uint32_t State;
    explicit Random(std::uint32_t seed) : State(seed ? seed : 0x9E3779B9u) {}
    std::uint32_t Next() {
        State ^= State << 13;
        State ^= State >> 17;
        State ^= State << 5;
        return State;
    }
    int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint32_t>(n)); }
};

const int MajorScale[] = {0, 2, 4, 7, 9, 12, 14, 16};
const int MinorScale[] = {0, 3, 5, 7, 10, 12, 15, 17};
const int BassPatterns[][4] = {{0, 0, 7, 7}, {0, 5, 7, 0}, {0, -3, 5, 7}, {0, 7, 5, 7}};

// Where each tone of a voice starts, in steps.
std::vector<int> StartSteps(const std::vector<Tone>& voice) {
    std::vector<int> starts;
    int t = 0;
    for (const Tone& tone : voice) {
        starts.push_back(t);
        t += tone.Steps;
    }
    return starts;
}

}  // namespace

std::uint32_t SeedFromName(const std::string& name) {
    std::uint32_t h = 2166136261u;  // FNV-1a
    for (unsigned char c : name) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

Tune MakeTune(std::uint32_t seed) {
    Random rnd(seed);
    for (;;) {
        Tune tune;
        tune.StepCount = 20 + 2 * rnd.Below(5);
        const int root = 60 + rnd.Below(5);
        const int* scale = rnd.Below(2) ? MajorScale : MinorScale;
        int degree = rnd.Below(3);
        for (int t = 0; t < tune.StepCount;) {
            int steps = 1 + (rnd.Below(3) == 0 ? 1 : 0) + (rnd.Below(6) == 0 ? 1 : 0);
            steps = std::min(steps, tune.StepCount - t);
            Tone tone;
            tone.Steps = steps;
            if (t == 0 || rnd.Below(8) != 0) {
                tone.Pitch = root + scale[degree];
                degree = std::clamp(degree + rnd.Below(5) - 2, 0, 7);
            }
            tune.Melody.push_back(tone);
            t += steps;
        }
        const int* bass = BassPatterns[rnd.Below(4)];
        for (int t = 0, beat = 0; t < tune.StepCount; t += 4, ++beat) {
            Tone tone;
            tone.Pitch = root - 24 + bass[beat % 4];
            tone.Steps = std::min(4, tune.StepCount - t);
            tune.Bass.push_back(tone);
        }
        tune.Instrument = rnd.Below(static_cast<int>(Instruments().size()) - 1);
        tune.Waveform = rnd.Below(4);

        // A tune worth hearing has at least three different notes.
        std::vector<int> pitches;
        for (const Tone& tone : tune.Melody)
            if (tone.Pitch && std::find(pitches.begin(), pitches.end(), tone.Pitch) == pitches.end())
                pitches.push_back(tone.Pitch);
        if (pitches.size() >= 3) return tune;
    }
}

// ---- instruments --------------------------------------------------------------------

const std::vector<Instrument>& Instruments() {
    // Operator fields: ksl, multiple, feedback, attack, sustain level, sustaining, decay,
    // release, output level (0 loudest), am, vibrato, ksr, fm (1: the modulator modulates).
    static const std::vector<Instrument> list = {
        {"BRASS1", {0, 1, 5, 10, 2, 1, 4, 6, 22, 0, 0, 0, 1}, {0, 1, 0, 9, 2, 1, 4, 6, 0, 0, 1, 0, 1}, 0, 0},
        {"FLUTE1", {0, 1, 0, 10, 3, 1, 3, 7, 40, 0, 1, 0, 1}, {0, 1, 0, 10, 1, 1, 2, 7, 0, 0, 0, 0, 1}, 0, 0},
        {"ORGAN1", {0, 2, 0, 15, 0, 1, 0, 8, 10, 0, 0, 0, 0}, {0, 1, 0, 15, 0, 1, 0, 8, 0, 0, 0, 0, 0}, 0, 0},
        {"PIANO1", {1, 1, 3, 15, 5, 0, 3, 5, 25, 0, 0, 1, 1}, {0, 1, 0, 15, 4, 0, 2, 5, 0, 0, 0, 1, 1}, 0, 0},
        // The bass stays last: MakeTune picks the melody's instrument among the others.
        {"BASS1", {0, 0, 4, 15, 6, 0, 4, 6, 20, 0, 0, 0, 1}, {0, 1, 0, 15, 6, 0, 4, 6, 0, 0, 0, 0, 1}, 0, 0},
    };
    return list;
}

int BassInstrument() { return static_cast<int>(Instruments().size()) - 1; }

// ---- MOD ----------------------------------------------------------------------------

namespace {

// Amiga periods of octaves 1 to 3, finetune 0.
const int Periods[36] = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360, 339, 320,
                         302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};

// A one-cycle sample of Length bytes played at C-2 gives about 8287 / Length Hz: with 32
// bytes that is middle C, so C-2 stands for MIDI pitch 60 and C-1 for 48.
int PeriodFor(int pitch) {
    int i = pitch - 48;
    while (i < 0) i += 12;
    while (i >= 36) i -= 12;
    return Periods[i];
}

Bytes Cycle(int waveform, int length, double amplitude) {
    Bytes out;
    for (int i = 0; i < length; ++i) {
        double x = static_cast<double>(i) / length;  // 0 .. 1
        double v = 0;
        switch (waveform) {
        case 0: v = std::sin(2 * std::numbers::pi * x); break;
        case 1: v = x < 0.5 ? 4 * x - 1 : 3 - 4 * x; break;
        case 2: v = x < 0.5 ? 0.7 : -0.7; break;
        default: v = 2 * x - 1; break;
        }
        int s = static_cast<int>(std::lround(v * amplitude));
        out.push_back(static_cast<std::uint8_t>(static_cast<std::int8_t>(std::clamp(s, -127, 127))));
    }
    return out;
}

struct ModCell {
    int Sample = 0, Period = 0, Effect = 0, Param = 0;
};

}  // namespace

Bytes MakeMod(const Tune& tune, const std::string& title) {
    constexpr int Rows = 64, Channels = 4, RowsPerStep = 2;
    const int usedRows = std::min(Rows, tune.StepCount * RowsPerStep);

    // Sample 1 the melody (a 32-byte cycle), sample 2 the bass an octave down (64 bytes).
    Bytes cycle1 = Cycle(tune.Waveform, 32, 100);
    Bytes cycle2 = Cycle(tune.Waveform == 0 ? 1 : 0, 64, 110);
    Bytes melody, bass;
    for (int i = 0; i < 8; ++i) melody.insert(melody.end(), cycle1.begin(), cycle1.end());
    for (int i = 0; i < 4; ++i) bass.insert(bass.end(), cycle2.begin(), cycle2.end());

    Bytes b;
    PutField(b, title, 20);
    struct SampleHead {
        const char* Name;
        const Bytes* Data;
        int Volume;
    };
    const SampleHead heads[2] = {{"quirnet melody", &melody, 48}, {"quirnet bass", &bass, 40}};
    for (int s = 0; s < 31; ++s) {
        if (s < 2) {
            PutField(b, heads[s].Name, 22);
            unsigned words = static_cast<unsigned>(heads[s].Data->size() / 2);
            PutU16BE(b, words);
            PutU8(b, 0);  // finetune
            PutU8(b, static_cast<unsigned>(heads[s].Volume));
            PutU16BE(b, 0);  // loop over the whole sample
            PutU16BE(b, words);
        } else {
            PutZeros(b, 22);
            PutU16BE(b, 0);
            PutU8(b, 0);
            PutU8(b, 0);
            PutU16BE(b, 0);
            PutU16BE(b, 1);  // 1 word: no loop
        }
    }
    PutU8(b, 1);       // song length
    PutU8(b, 0x7F);    // restart byte
    PutZeros(b, 128);  // order table: pattern 0 only
    b.push_back('M');
    b.push_back('.');
    b.push_back('K');
    b.push_back('.');

    ModCell pattern[Rows][Channels];
    auto place = [&](const std::vector<Tone>& voice, int channel, int sample, int pitchShift) {
        std::vector<int> starts = StartSteps(voice);
        for (std::size_t i = 0; i < voice.size(); ++i) {
            int row = starts[i] * RowsPerStep;
            if (row >= Rows) break;
            ModCell& c = pattern[row][channel];
            if (voice[i].Pitch) {
                c.Sample = sample;
                c.Period = PeriodFor(voice[i].Pitch + pitchShift);
            } else {
                c.Effect = 0xC;  // a rest: volume 0
                c.Param = 0;
            }
        }
    };
    place(tune.Melody, 0, 1, 0);
    place(tune.Bass, 1, 2, 12);
    pattern[0][3] = {0, 0, 0xF, 5};                                  // speed 5 at 125 BPM: a tenth of a second a row
    if (usedRows < Rows) pattern[usedRows - 1][3] = {0, 0, 0xD, 0};  // the song ends here

    for (int row = 0; row < Rows; ++row)
        for (int ch = 0; ch < Channels; ++ch) {
            const ModCell& c = pattern[row][ch];
            PutU8(b, static_cast<unsigned>((c.Sample & 0xF0) | ((c.Period >> 8) & 0x0F)));
            PutU8(b, static_cast<unsigned>(c.Period & 0xFF));
            PutU8(b, static_cast<unsigned>(((c.Sample & 0x0F) << 4) | (c.Effect & 0x0F)));
            PutU8(b, static_cast<unsigned>(c.Param));
        }
    b.insert(b.end(), melody.begin(), melody.end());
    b.insert(b.end(), bass.begin(), bass.end());
    return b;
}

// ---- ROL and its bank ---------------------------------------------------------------

namespace {

constexpr int RolTicksPerStep = 2;  // 4 ticks a beat at 150 beats a minute: 10 ticks a second

void PutRolVoice(Bytes& b, const std::vector<Tone>& voice, const char* instrument) {
    PutZeros(b, 15);
    int total = 0;
    for (const Tone& t : voice) total += t.Steps * RolTicksPerStep;
    PutI16(b, total);  // time of the last note; the notes add up to it exactly
    for (const Tone& t : voice) {
        PutI16(b, t.Pitch);
        PutI16(b, t.Steps * RolTicksPerStep);
    }
    PutZeros(b, 15);
    PutU16(b, instrument ? 1 : 0);
    if (instrument) {
        PutI16(b, 0);
        PutField(b, instrument, 9);
        PutZeros(b, 3);
    }
    PutZeros(b, 15);
    PutU16(b, 0);  // volume events
    PutZeros(b, 15);
    PutU16(b, 0);  // pitch events
}

void PutOperatorValues(Bytes& b, const Instrument& ins, bool wide) {
    auto put = [&](std::uint8_t v) { wide ? PutU16(b, v) : PutU8(b, v); };
    for (std::uint8_t v : ins.Mod) put(v);
    for (std::uint8_t v : ins.Car) put(v);
    put(ins.ModWave);
    put(ins.CarWave);
}

}  // namespace

Bytes MakeRol(const Tune& tune) {
    Bytes b;
    PutU16(b, 0);  // version 0.4
    PutU16(b, 4);
    PutField(b, "\\roll\\default", 40);
    PutU16(b, 4);   // ticks per beat
    PutU16(b, 4);   // beats per measure
    PutU16(b, 48);  // edit scale y
    PutU16(b, 56);  // edit scale x
    PutU8(b, 0);
    PutU8(b, 1);  // melodic: nine voices
    PutZeros(b, 90 + 38 + 15);
    PutF32(b, 150.0f);  // basic tempo
    PutU16(b, 1);
    PutI16(b, 0);
    PutF32(b, 1.0f);
    const auto& ins = Instruments();
    PutRolVoice(b, tune.Melody, ins[static_cast<std::size_t>(tune.Instrument)].Name);
    PutRolVoice(b, tune.Bass, ins[static_cast<std::size_t>(BassInstrument())].Name);
    for (int v = 2; v < 9; ++v) PutRolVoice(b, {}, nullptr);
    return b;
}

Bytes MakeBnk() {
    // The song loader finds names by binary search, so the list is sorted (ignoring case).
    std::vector<std::size_t> order(Instruments().size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [](std::size_t a, std::size_t x) {
        return strcasecmp(Instruments()[a].Name, Instruments()[x].Name) < 0;
    });
    const unsigned n = static_cast<unsigned>(order.size());
    Bytes b;
    PutU8(b, 1);
    PutU8(b, 0);
    PutField(b, "ADLIB-", 6);
    PutU16(b, n);
    PutU16(b, n);
    PutU32(b, 28);
    PutU32(b, 28 + 12 * n);
    PutZeros(b, 8);
    for (std::size_t i : order) {
        PutU16(b, static_cast<unsigned>(i));  // data index
        PutU8(b, 1);                          // used
        PutField(b, Instruments()[i].Name, 9);
    }
    for (const Instrument& ins : Instruments()) {
        PutU8(b, 0);  // melodic
        PutU8(b, 0);
        PutOperatorValues(b, ins, false);
    }
    return b;
}

// ---- MUS and its timbre bank ----------------------------------------------------------

namespace {

constexpr int MusTicksPerStep = 8;  // 24 ticks a beat at 100 beats a minute: 40 ticks a second

struct MusEvent {
    int Time;
    int Order;  // at equal times: program changes, then note offs, then note ons
    Bytes Data;
};

void AddVoice(std::vector<MusEvent>& events, const std::vector<Tone>& voice, int channel, int velocity) {
    std::vector<int> starts = StartSteps(voice);
    for (std::size_t i = 0; i < voice.size(); ++i) {
        if (!voice[i].Pitch) continue;
        int on = starts[i] * MusTicksPerStep;
        int off = (starts[i] + voice[i].Steps) * MusTicksPerStep;
        std::uint8_t pitch = static_cast<std::uint8_t>(voice[i].Pitch);
        events.push_back(
            {on, 2, {static_cast<std::uint8_t>(0x90 | channel), pitch, static_cast<std::uint8_t>(velocity)}});
        events.push_back({off, 1, {static_cast<std::uint8_t>(0x80 | channel), pitch, 0}});
    }
}

}  // namespace

Bytes MakeMus(const Tune& tune, const std::string& title) {
    std::vector<MusEvent> events;
    events.push_back({0, 0, {0xC0, static_cast<std::uint8_t>(tune.Instrument)}});
    events.push_back({0, 0, {0xC1, static_cast<std::uint8_t>(BassInstrument())}});
    AddVoice(events, tune.Melody, 0, 127);
    AddVoice(events, tune.Bass, 1, 110);
    std::stable_sort(events.begin(), events.end(), [](const MusEvent& a, const MusEvent& x) {
        return a.Time != x.Time ? a.Time < x.Time : a.Order < x.Order;
    });

    // Players differ in whether a delay byte is waited before or after its event. A wait
    // is therefore always followed by an event that does nothing (channel pressure), so
    // every real event sounds at the same time under either reading.
    Bytes data;
    int now = 0, commands = 0;
    auto wait = [&](int ticks) {
        while (ticks >= 240) {
            data.push_back(0xF8);
            ticks -= 240;
        }
        data.push_back(static_cast<std::uint8_t>(ticks));
        data.push_back(0xD0);
        data.push_back(0);
        data.push_back(0);  // the delay before the next event
        ++commands;
    };
    data.push_back(0);
    bool first = true;
    for (const MusEvent& e : events) {
        if (e.Time > now) {
            wait(e.Time - now);
            now = e.Time;
        } else if (!first) {
            data.push_back(0);
        }
        first = false;
        data.insert(data.end(), e.Data.begin(), e.Data.end());
        ++commands;
    }
    data.push_back(0);
    data.push_back(0xFC);
    ++commands;

    Bytes b;
    PutU8(b, 1);
    PutU8(b, 0);
    PutU32(b, 0);  // tune id
    PutField(b, title, 30);
    PutU8(b, 24);  // ticks per beat
    PutU8(b, 4);   // beats per measure
    PutU32(b, static_cast<std::uint32_t>(std::max(now, 1)));
    PutU32(b, static_cast<std::uint32_t>(data.size()));
    PutU32(b, static_cast<std::uint32_t>(commands));
    PutZeros(b, 8);
    PutU8(b, 0);     // melodic
    PutU8(b, 1);     // pitch-bend range
    PutU16(b, 100);  // basic tempo
    PutZeros(b, 8);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

Bytes MakeSnd() {
    const auto& list = Instruments();
    const unsigned n = static_cast<unsigned>(list.size());
    Bytes b;
    PutU8(b, 1);
    PutU8(b, 0);
    PutU16(b, n);
    PutU16(b, 6 + 9 * n);
    for (const Instrument& ins : list) PutField(b, ins.Name, 9);
    for (const Instrument& ins : list) PutOperatorValues(b, ins, true);
    return b;
}

}  // namespace songgen

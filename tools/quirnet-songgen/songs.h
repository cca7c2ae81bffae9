// Small songs of the three kinds the players know, and the instrument banks the AdLib
// songs need, written from scratch so the demo drive and the tests need no outside files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace songgen {

using Bytes = std::vector<std::uint8_t>;

// One voice of a tune: MIDI pitches (60 is middle C, 0 a rest), each lasting Steps steps.
struct Tone {
    int Pitch = 0;
    int Steps = 1;
};

// A tune of a few seconds: a melody over a bass line, both StepCount steps long.
struct Tune {
    std::vector<Tone> Melody;
    std::vector<Tone> Bass;
    int StepCount = 0;
    int Instrument = 0;  // index into Instruments() for the melody
    int Waveform = 0;    // 0 sine, 1 triangle, 2 square, 3 saw (the module's sample)
};

// The same seed always gives the same tune; different seeds give different ones.
Tune MakeTune(std::uint32_t seed);

// A seed from a name, so that every song of a drive sounds different.
std::uint32_t SeedFromName(const std::string& name);

// The FM instruments every bank holds, by name.
struct Instrument {
    const char* Name;      // at most 8 characters, upper case
    std::uint8_t Mod[13];  // ksl, multiple, feedback, attack, sustain level, sustaining,
    std::uint8_t Car[13];  // decay, release, output level, am, vibrato, ksr, fm
    std::uint8_t ModWave, CarWave;
};
const std::vector<Instrument>& Instruments();
// The instrument the bass line of the AdLib songs uses.
int BassInstrument();

Bytes MakeMod(const Tune& tune, const std::string& title);
Bytes MakeRol(const Tune& tune);
Bytes MakeBnk();
Bytes MakeMus(const Tune& tune, const std::string& title);
Bytes MakeSnd();

}  // namespace songgen

// Songs the tests build from the generator's, where a test needs one longer than a tune.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "songs.h"

namespace testsongs {

// A module of ours that plays its one pattern `orders` times over (at most 128): sixty
// orders play for minutes, long enough for any test to end it first.
inline songgen::Bytes LongMod(std::uint32_t seed, const std::string& title, int orders = 60) {
    songgen::Bytes mod = songgen::MakeMod(songgen::MakeTune(seed), title);
    // The song's length, then its order table, in the module's header.
    mod[950] = static_cast<std::uint8_t>(orders);
    for (int i = 0; i < orders; ++i) mod[952 + static_cast<std::size_t>(i)] = 0;
    return mod;
}

// A tune of several of the generator's one after the other: long enough to seek in, and
// different all along, so that a stretch of it tells where it comes from.
inline songgen::Tune LongTune(std::initializer_list<std::uint32_t> seeds) {
    songgen::Tune all;
    bool first = true;
    for (std::uint32_t seed : seeds) {
        songgen::Tune t = songgen::MakeTune(seed);
        if (first) all.Instrument = t.Instrument, all.Waveform = t.Waveform, first = false;
        all.Melody.insert(all.Melody.end(), t.Melody.begin(), t.Melody.end());
        all.Bass.insert(all.Bass.end(), t.Bass.begin(), t.Bass.end());
        all.StepCount += t.StepCount;
    }
    return all;
}

}  // namespace testsongs

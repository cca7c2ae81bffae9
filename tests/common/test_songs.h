// Songs the tests build from the generator's, where a test needs one longer than a tune.
#pragma once

#include <cstddef>
#include <cstdint>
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

}  // namespace testsongs

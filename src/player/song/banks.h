// The AdLib instrument banks, checked before libadplug sees them: it plays a song with a
// broken bank, or without the instruments a bank lacks, without a word.
#pragma once

#include <string>
#include <vector>

#include "player/song/song_files.h"

namespace player {

// A BNK bank (STANDARD.BNK of a ROL song's folder): its header and name list are whole.
bool IsBnk(const Bytes& bank);
// The instrument names of a BNK bank, as stored (up to 8 characters).
std::vector<std::string> BnkNames(const Bytes& bank);
// A SND timbre bank (the second argument of play.exe).
bool IsSnd(const Bytes& bank);

// The names of used that the bank lacks, compared ignoring case, each once, in the order
// used gives them.
std::vector<std::string> MissingInstruments(const std::vector<std::string>& used,
                                            const std::vector<std::string>& inBank);

// The timbre numbers of used (a MUS song's program changes) that a SND bank lacks: past the
// bank's end, or marked by libadplug as not found ("[N/A] " before the name), each once.
std::vector<unsigned> MissingTimbres(const std::vector<unsigned>& used, const std::vector<std::string>& timbres);

}  // namespace player

// What the keys of one wake ask for, from the status they found: the listener's choices
// as they stand after the keys, one after the other, and the moves they add up to. The
// play loop then acts once on the difference, so a key pressed twice in a wake (Space,
// Tab, a mute key, l) comes to nothing, as on the PC.
#pragma once

#include <vector>

#include "player/player_terminal.h"
#include "player/screen/play_status.h"

namespace player {

constexpr double SeekShortSeconds = 5, SeekLongSeconds = 30;

struct KeyMoves {
    bool FromStart = false;  // Home: the seek counts from the start
    double SeekSeconds = 0;
    int VolumeSteps = 0;
    bool Esc = false;  // a lone Esc not taken by the help page: the song ends
};

// wanted starts as the loop's status and ends as the keys leave it. scrollMost: how far
// the names page scrolls.
KeyMoves FoldKeys(const std::vector<PcKey>& keys, PlayStatus& wanted, int scrollMost);

}  // namespace player

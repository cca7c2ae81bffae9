// What the player was started as (playrol.exe, play.exe, trak.exe, by argv[0]) and with.
#pragma once

#include <string>
#include <vector>

#include "player/song/song.h"

namespace player {

struct PlayerArgs {
    std::string Me;  // the name it was started as, for its notes
    SongKind Kind = SongKind::Mod;
    std::string SongWord, BankWord;  // as given; BankWord empty when not
    std::string Error;               // the usage line when the start is not understood
};

PlayerArgs ParseArgs(int argc, char** argv);

}  // namespace player

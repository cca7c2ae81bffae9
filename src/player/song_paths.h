// From the words the player was given to host paths: the song, its bank, the WAV file a
// render writes. Words are DOS names or host names, looked up case-blind.
#pragma once

#include <functional>
#include <string>

#include "player/player_args.h"

namespace player {

struct SongPaths {
    std::string SongPath;  // empty when the song cannot be found
    std::string SongName;  // its DOS name, for the box and the screen (control bytes escaped)
    std::string BankPath;  // empty when none was found
    std::string BankWord;  // a MUS's bank as it was looked for, for the box when it is not there
    bool Stopped = false;  // stop broke the work off (a folder of many names)
};

// The bank is STANDARD.BNK of the song's folder for a ROL; for a MUS the second word, or
// the song's name with .SND.
// stop is asked now and then while the song's DOS name is worked out; with nameLater it is
// not worked out here (SongName stays empty for a song that was found: see song_name.h).
SongPaths ResolveSongPaths(const PlayerArgs& args, const std::function<bool()>& stop, bool nameLater = false);

// The WAV file's name: the song's last part with .wav in place of its extension.
std::string RenderName(const std::string& songWord);

}  // namespace player

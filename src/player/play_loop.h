// The one loop that plays a song to an output, live or into a file: it renders chunks as
// the output has room, keeps with each chunk the song's position after it (so what is
// shown is what is heard), and acts on the keys.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "player/out/sound_out.h"
#include "player/player_terminal.h"
#include "player/screen/play_status.h"
#include "player/song/song.h"

namespace player {

// Where the loop takes its keys and shows its state; any part may be left empty.
struct LoopIo {
    std::function<void(KeyBatch&)> TakeKeys;
    // Milliseconds until an Esc byte is told from a key's sequence, -1 when none waits; left
    // empty, an Esc byte is settled at the next wake.
    std::function<int()> EscSettlesInMs;
    int KeyFd = -1, KeyWakeFd = -1;  // readable when keys or a signal came
    StopAsked Stop;                  // asked during a long seek
    // Called at most once a FrameMs with the position heard.
    std::function<void(const SongPosition& heard, const PlayStatus& status)> Show;
    int FrameMs = 50;
    // The listener's keys (pause, seek, volume, mutes, the views); a render takes only Esc
    // and Ctrl-C.
    bool ListenerKeys = true;
    int ScrollMost = 0;  // how far Up and Down scroll the names page
};

enum class LoopEnd { Ended, Esc, Break, Failed };

struct LoopResult {
    LoopEnd End = LoopEnd::Ended;
    std::string Why;             // Failed: the output's reason
    std::uint64_t Rendered = 0;  // frames the song gave in all
};

constexpr int VolumeStep = 10;
constexpr int SoughtShownMs = 2000;

LoopResult PlayLoop(Song& song, SoundOut& out, const LoopIo& io);

}  // namespace player

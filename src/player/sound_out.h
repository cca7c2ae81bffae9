// Live sound out through SDL2's audio, which reaches PipeWire, PulseAudio and ALSA
// natively. SDL's audio thread renders the song itself, one short buffer per wakeup;
// the player's own thread only waits for keys, signals and the song's end.
#pragma once

#include <string>

#include "player/song.h"

namespace player {

// Frames per buffer: 85 ms. PulseAudio asks for a buffer in some four requests (the audio
// thread wakes about 44 times a second), and its sink mixes about half a buffer ahead: Esc
// closes the stream, but what the sink mixed still sounds (some 50 ms here). Half the buffer
// halves that and doubles the wakeups.
constexpr int LiveBufferFrames = 4096;

struct LiveOut {
    unsigned Device = 0;
    Song* Playing = nullptr;
    int EndPipe[2] = {-1, -1};  // a byte arrives on EndPipe[0] once the song has ended
    bool EndSignalled = false;
    bool Held = false;
};

// Opens the default output for song and starts playing; on failure false with the reason
// in why (and nothing left open).
bool OpenLive(LiveOut& out, Song& song, std::string& why);
// Silence at once (Esc arrived), or sound again (it was the start of a key sequence).
void HoldLive(LiveOut& out);
void ResumeLive(LiveOut& out);
// The song's state may be read between these two; the audio thread waits meanwhile.
void LockLive(LiveOut& out);
void UnlockLive(LiveOut& out);
// Lets what is queued play out when drain is set, then closes everything.
void CloseLive(LiveOut& out, bool drain);

}  // namespace player

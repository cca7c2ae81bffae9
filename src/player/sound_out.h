// Live sound out through SDL2's audio, which reaches PipeWire, PulseAudio and ALSA
// natively. SDL's audio thread renders the song itself, one short buffer per wakeup;
// the player's own thread only waits for keys, signals and the song's end.
#pragma once

#include <string>
#include <thread>

#include "player/song.h"

namespace player {

// Frames per buffer: 32 ms. SDL2 offers no way to drop what the sound server holds of a
// stream: closing it lets the queue play out first, and PulseAudio queues about two thirds
// of a buffer. So the buffer sets how soon Esc is heard as silence, and also how often the
// audio thread wakes (the server asks for data about three times a buffer). Measured here:
// 4096 frames 50-54 ms to silence at 44-50 wakeups/s, 2048 33 ms at 70, 1536 20-24 ms at 100.
constexpr int LiveBufferFrames = 1536;

struct LiveOut {
    unsigned Device = 0;
    Song* Playing = nullptr;
    int EndPipe[2] = {-1, -1};  // a byte arrives on EndPipe[0] once the song has ended
    bool EndSignalled = false;
    bool Held = false;
    // StartLive's work: the library loaded and the sound server reached, or why not.
    std::thread SetUp;
    bool Started = false, Ready = false;
    std::string Problem;
};

// Loads SDL and reaches the sound server on a thread of its own, while the song loads:
// SDL and the libraries it brings cost some 3 ms of start-up, its audio set-up another 1.
void StartLive(LiveOut& out);
// Opens the default output for song and starts playing (after StartLive, or doing its work
// itself); on failure false with the reason in why (and nothing left open).
bool OpenLive(LiveOut& out, Song& song, std::string& why);
// Silence at once (Esc arrived), or sound again (it was the start of a key sequence).
void HoldLive(LiveOut& out);
void ResumeLive(LiveOut& out);
// The song's state may be read between these two; the audio thread waits meanwhile.
void LockLive(LiveOut& out);
void UnlockLive(LiveOut& out);
// Lets what is queued play out when drain is set, then closes everything; also ends a
// StartLive that OpenLive never followed. Harmless when nothing is open.
void CloseLive(LiveOut& out, bool drain);

}  // namespace player

// Where the rendered frames go: the sound server, a sound device, a WAV file. Each output is
// a small class in a file of its own; the play loop writes frames as the output has room,
// and waits on its descriptor beside the terminal's. Frames are 16-bit stereo at SampleRate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "player/song/song.h"

namespace player {

class SoundOut {
public:
    virtual ~SoundOut() = default;

    // Frames Write takes now without waiting (a file takes any amount).
    virtual std::size_t Room() = 0;
    // Queues the frames; false, with the reason in why, once the output failed or was lost.
    virtual bool Write(const std::int16_t* frames, std::size_t count, std::string& why) = 0;

    // Silence at once; what is queued stays for Resume.
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    // The first frame a Rewrite can still replace; those before it are on their way to the
    // speaker. Heard() <= Rewritable() <= Written().
    virtual std::uint64_t Rewritable() = 0;
    // What was written from frame `from` (Rewritable() or later) on is let go and these
    // frames take its place, played on without a gap: a volume step, a mute or a seek is
    // heard at once and nothing is heard twice. Written() becomes from + count (an output
    // may mark an end with a frame of silence for count 0). It also takes back a Finish.
    virtual bool Rewrite(std::uint64_t from, const std::int16_t* frames, std::size_t count, std::string& why) = 0;

    // Frames heard so far, and frames written and not dropped, both counted from the open;
    // Heard() <= Written(). A file "hears" what it wrote.
    virtual std::uint64_t Heard() = 0;
    virtual std::uint64_t Written() = 0;

    // No more frames come: Drained() turns true once all written has been heard.
    virtual void Finish() = 0;
    virtual bool Drained() = 0;
    // The output was lost (the server went away, the device vanished), with the reason.
    virtual bool Lost(std::string& why) = 0;

    // Readable when Room() grew, Drained() or Lost() turned true; the loop polls it beside
    // the terminal and calls TakeWake() after. -1 for an output that never makes the loop
    // wait (a file).
    virtual int WakeFd() = 0;
    virtual void TakeWake() = 0;

    // Ends the output, within CloseBoundMs whatever the server does (a stream that cannot be
    // closed in time is abandoned). complete: the song ran to its end (a file is committed
    // under its final name; otherwise its temporary file is removed). False, with why, when
    // a file could not be committed.
    virtual bool Close(bool complete, std::string& why) = 0;
};

constexpr int CloseBoundMs = 50;

// Live output: set up on a thread of its own (StartLiveOut, while the song loads), then opened
// for playing (OpenLiveOut): the sound server first, then SDL2 over ALSA. A null result has
// the reasons in why; with an output, why keeps the reasons of those passed over, for the box
// should it fail before its first sound. stop ends a set-up that is still waiting (Esc while
// it connects).
void StartLiveOut();
std::unique_ptr<SoundOut> OpenLiveOut(std::string& why, const StopAsked& stop);
// Waits for a set-up that no OpenLiveOut took (the song failed to load); harmless otherwise.
void EndLiveOut();

// Render mode: a WAV file named finalName in folder, written to a temporary file that only a
// complete render renames into place (see wav_out.cpp).
// A render stops with a failure rather than pass the most a WAV header counts (whole
// frames); maxDataBytes lowers that bound (for the tests).
constexpr std::uint64_t MaxWavDataBytes = (0xFFFFFFFFull - 36) / 4 * 4;
std::unique_ptr<SoundOut> OpenWavOut(const std::string& folder, const std::string& finalName, std::string& why,
                                     std::uint64_t maxDataBytes = MaxWavDataBytes);

}  // namespace player

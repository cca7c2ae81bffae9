// Sound out over the sound server's own protocol (libpulse's asynchronous API: PulseAudio,
// and PipeWire's PulseAudio server). libpulse's own thread talks to the server; the play
// loop's calls only take its lock, never wait for an answer.
#pragma once

#include <memory>
#include <string>

#include "player/out/sound_out.h"

namespace player {

// The server's buffer for the stream, and how much of it is asked for at a time: the player
// wakes about once per request (and libpulse's thread twice). The server gives its device what
// the buffer leaves beyond two requests (250 ms here), so the device wakes rarely too; cork and
// flush rewind the device, so silence comes at once whatever the buffer's length.
struct PulseBuffer {
    int TargetMs = 750;
    int RequestMs = 250;
};

// How long reaching the server (connection and stream) may take before the output gives up.
constexpr int PulseConnectMs = 1500;

// A connection on its way: libpulse's thread connects while the caller goes on (the song
// loads meanwhile). Ending one never waits on the server.
struct PulseLink;
struct PulseLinkEnd {
    void operator()(PulseLink* link) const;
};
using PulseLinkPtr = std::unique_ptr<PulseLink, PulseLinkEnd>;

// Starts connecting, to server ("unix:/path"; null: where libpulse looks by itself, never
// starting a server). Waits on nothing; null, with why, when libpulse cannot even begin.
PulseLinkPtr StartPulse(std::string& why, const char* server = nullptr);

// Waits, within PulseConnectMs and while stop is false, for the connection and a stream;
// null with why otherwise (stop: why is empty).
std::unique_ptr<SoundOut> OpenPulseOut(PulseLinkPtr link, std::string& why, const StopAsked& stop,
                                       PulseBuffer buffer = {});
// Both steps at once.
std::unique_ptr<SoundOut> OpenPulseOut(std::string& why, const StopAsked& stop);

}  // namespace player

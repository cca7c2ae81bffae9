// Live output: each output in the order tried, the first that opens plays.
#include <iterator>

#include "player/out/live_outs.h"
#include "player/out/sound_out.h"

namespace player {

namespace {

struct LiveOutput {
    const char* Name;
    void (*Start)();
    std::unique_ptr<SoundOut> (*Open)(std::string& why, const StopAsked& stop);
    void (*End)();
};

const LiveOutput Outputs[] = {
    {"PulseAudio", StartPulseOut, OpenPulseLive, EndPulseOut},
    {"SDL2", StartSdlOut, OpenSdlOut, EndSdlOut},
};

}  // namespace

// Only the first output is set up ahead: the others are needed only when it fails, and SDL
// with the forty libraries it loads would cost every start.
void StartLiveOut() { Outputs[0].Start(); }

std::unique_ptr<SoundOut> OpenLiveOut(std::string& why, const StopAsked& stop) {
    why.clear();
    std::unique_ptr<SoundOut> out;
    for (const LiveOutput& o : Outputs) {
        if (out || (stop && stop())) {
            o.End();
            continue;
        }
        std::string reason;
        out = o.Open(reason, stop);
        if (!out) {
            if (std::size(Outputs) > 1) reason = std::string(o.Name) + ": " + reason;
            why += (why.empty() ? "" : "; ") + reason;
        }
    }
    return out;
}

void EndLiveOut() {
    for (const LiveOutput& o : Outputs) o.End();
}

}  // namespace player

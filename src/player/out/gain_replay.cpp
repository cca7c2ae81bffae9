#include "player/out/gain_replay.h"

#include <algorithm>

namespace player {

void ApplyGain(std::int16_t* samples, std::size_t count, int percent) {
    if (percent >= 100) return;
    for (std::size_t i = 0; i < count; ++i) samples[i] = static_cast<std::int16_t>(samples[i] * percent / 100);
}

void GainReplay::ForgetHeard() {
    std::uint64_t heard = Out.Heard();
    if (heard <= KeptFrom) return;
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(heard - KeptFrom, Kept.size() / 2));
    Kept.erase(Kept.begin(), Kept.begin() + static_cast<std::ptrdiff_t>(2 * n));
    KeptFrom += n;
}

bool GainReplay::Write(const std::int16_t* frames, std::size_t count, std::string& why) {
    if (Live) {
        if (Kept.empty()) KeptFrom = Out.Written();
        Kept.insert(Kept.end(), frames, frames + 2 * count);
    }
    Scaled.assign(frames, frames + 2 * count);
    ApplyGain(Scaled.data(), Scaled.size(), Percent);
    return Out.Write(Scaled.data(), count, why);
}

bool GainReplay::SetGain(int percent, std::string& why) {
    percent = std::clamp(percent, 0, 100);
    if (percent == Percent) return true;
    Percent = percent;
    if (Paused) {
        ReplayDue = true;
        return true;
    }
    return Replay(why);
}

bool GainReplay::Replay(std::string& why) {
    ReplayDue = false;
    ForgetHeard();
    if (!Live || Kept.empty() || Out.Written() != KeptFrom + Kept.size() / 2) return true;
    Out.Drop();
    std::uint64_t from = Out.Written();
    // Frames heard between the look above and the drop are not written again.
    std::size_t skip = static_cast<std::size_t>(
        std::min<std::uint64_t>(from > KeptFrom ? from - KeptFrom : 0, Kept.size() / 2));
    Kept.erase(Kept.begin(), Kept.begin() + static_cast<std::ptrdiff_t>(2 * skip));
    KeptFrom += skip;
    Scaled = Kept;
    ApplyGain(Scaled.data(), Scaled.size(), Percent);
    if (!Scaled.empty() && !Out.Write(Scaled.data(), Scaled.size() / 2, why)) return false;
    if (Finished) Out.Finish();  // the drop took it back
    return true;
}

void GainReplay::Pause() {
    Paused = true;
    Out.Pause();
}

void GainReplay::Resume() {
    std::string ignored;
    Resume(ignored);
}

bool GainReplay::Resume(std::string& why) {
    Paused = false;
    if (ReplayDue && !Replay(why)) return false;
    Out.Resume();
    return true;
}

void GainReplay::Drop() {
    Out.Drop();
    Kept.clear();
    KeptFrom = Out.Written();
    Finished = false;
}

void GainReplay::Finish() {
    Finished = true;
    Out.Finish();
}

}  // namespace player

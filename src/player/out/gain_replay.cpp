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

void GainReplay::KeepUpTo(std::uint64_t from) {
    if (from < KeptFrom || from > KeptFrom + Kept.size() / 2) {
        Kept.clear();
        KeptFrom = from;
        return;
    }
    Kept.resize(static_cast<std::size_t>(2 * (from - KeptFrom)));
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

bool GainReplay::Rewrite(std::uint64_t from, const std::int16_t* frames, std::size_t count, std::string& why) {
    Finished = false;
    if (Live) {
        KeepUpTo(from);
        Kept.insert(Kept.end(), frames, frames + 2 * count);
    }
    Scaled.assign(frames, frames + 2 * count);
    ApplyGain(Scaled.data(), Scaled.size(), Percent);
    return Out.Rewrite(from, Scaled.data(), count, why);
}

bool GainReplay::SetGain(int percent, bool replay, std::string& why) {
    percent = std::clamp(percent, 0, 100);
    if (percent == Percent) return true;
    Percent = percent;
    if (!replay) return true;
    ForgetHeard();
    const std::uint64_t written = Out.Written();
    if (!Live || Kept.empty() || written != KeptFrom + Kept.size() / 2) return true;
    const std::uint64_t from = std::clamp(Out.Rewritable(), KeptFrom, written);
    if (from == written) return true;
    const auto at = static_cast<std::ptrdiff_t>(2 * (from - KeptFrom));
    Scaled.assign(Kept.begin() + at, Kept.end());
    ApplyGain(Scaled.data(), Scaled.size(), Percent);
    if (!Out.Rewrite(from, Scaled.data(), Scaled.size() / 2, why)) return false;
    if (Finished) Out.Finish();  // the rewrite took it back
    return true;
}

}  // namespace player

// A live output whose gain changes at once: it keeps what it holds as the song rendered it
// and, at a new gain, writes that again in place from the first frame the output can still
// replace. A file's gain just scales what comes next.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/out/sound_out.h"

namespace player {

class GainReplay final : public SoundOut {
public:
    explicit GainReplay(SoundOut& out) : Out(out), Live(out.WakeFd() >= 0) {}

    int Gain() const { return Percent; }
    // replay: what the output holds is written again at the new gain (not when it is about
    // to be replaced anyway). False, with why, when the output failed.
    bool SetGain(int percent, bool replay, std::string& why);

    std::size_t Room() override { return Out.Room(); }
    bool Write(const std::int16_t* frames, std::size_t count, std::string& why) override;
    void Pause() override { Out.Pause(); }
    void Resume() override { Out.Resume(); }
    std::uint64_t Rewritable() override { return Out.Rewritable(); }
    bool Rewrite(std::uint64_t from, const std::int16_t* frames, std::size_t count, std::string& why) override;
    std::uint64_t Heard() override { return Out.Heard(); }
    std::uint64_t Written() override { return Out.Written(); }
    void Finish() override {
        Finished = true;
        Out.Finish();
    }
    bool Drained() override { return Out.Drained(); }
    bool Lost(std::string& why) override { return Out.Lost(why); }
    int WakeFd() override { return Out.WakeFd(); }
    void TakeWake() override { Out.TakeWake(); }
    bool Close(bool complete, std::string& why) override { return Out.Close(complete, why); }

    // Frames heard are let go of; called now and then, so that a long song keeps only what
    // is queued.
    void ForgetHeard();

private:
    // Kept from frame `from` on: what comes after is let go.
    void KeepUpTo(std::uint64_t from);

    SoundOut& Out;
    const bool Live;
    int Percent = 100;
    bool Finished = false;           // the song's end is written: a rewrite at a new gain keeps it
    std::vector<std::int16_t> Kept;  // before the gain, from frame KeptFrom to Written()
    std::uint64_t KeptFrom = 0;
    std::vector<std::int16_t> Scaled;
};

// The samples scaled by percent (0 .. 100).
void ApplyGain(std::int16_t* samples, std::size_t count, int percent);

}  // namespace player

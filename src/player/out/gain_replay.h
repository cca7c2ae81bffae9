// A live output whose gain changes at once: it keeps what it holds as the song rendered it
// and, at a new gain, drops that and writes it again, from the frame heard on. A file's
// gain just scales what comes next.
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
    // Heard within the output's own delay; while paused the change waits for Resume (a
    // write would start the output again). False, with why, when the output failed.
    bool SetGain(int percent, std::string& why);

    std::size_t Room() override { return Out.Room(); }
    bool Write(const std::int16_t* frames, std::size_t count, std::string& why) override;
    void Pause() override;
    void Resume() override;
    // A Resume's rewrite can fail; why says so then.
    bool Resume(std::string& why);
    void Drop() override;
    std::uint64_t Heard() override { return Out.Heard(); }
    std::uint64_t Written() override { return Out.Written(); }
    void Finish() override;
    bool Drained() override { return Out.Drained(); }
    bool Lost(std::string& why) override { return Out.Lost(why); }
    int WakeFd() override { return Out.WakeFd(); }
    void TakeWake() override { Out.TakeWake(); }
    bool Close(bool complete, std::string& why) override { return Out.Close(complete, why); }

    // Frames heard are let go of; called now and then, so that a long song keeps only what
    // is queued.
    void ForgetHeard();

private:
    bool Replay(std::string& why);

    SoundOut& Out;
    const bool Live;
    int Percent = 100;
    bool Paused = false, Finished = false, ReplayDue = false;
    std::vector<std::int16_t> Kept;  // before the gain, from frame KeptFrom
    std::uint64_t KeptFrom = 0;
    std::vector<std::int16_t> Scaled;
};

// The samples scaled by percent (0 .. 100).
void ApplyGain(std::int16_t* samples, std::size_t count, int percent);

}  // namespace player

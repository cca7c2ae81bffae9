// The bounded stepping over a scripted song: the tick rate checked at every tick, the bounds
// of song time and ticks, the stop question asked now and then, and the mute switch.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <adplug/player.h>

#include "player/song/adlib_front.h"
#include "player/song/adlib_stepping.h"

namespace {

struct CountingOpl : Copl {
    int Writes = 0, Inits = 0;
    void write(int, int) override { ++Writes; }
    void init() override { ++Inits; }
};

// A song whose ticks ask for the given rates in turn (the last one from then on) and that
// ends after Ticks ticks (never when negative); each tick writes one register.
struct ScriptedSong : CPlayer {
    ScriptedSong(Copl* chip, std::vector<float> rates, long ticks)
        : CPlayer(chip), Rates(std::move(rates)), Ticks(ticks) {}
    bool load(const std::string&, const CFileProvider&) override { return true; }
    bool update() override {
        opl->write(0xB0, 0x20);
        Rate = Rates[std::min(Done, Rates.size() - 1)];
        ++Done;
        return Ticks < 0 || static_cast<long>(Done) < Ticks;
    }
    void rewind(int) override { Done = 0; }
    float getrefresh() override { return Rate; }
    std::string gettype() override { return "scripted"; }
    std::vector<float> Rates;
    long Ticks;
    std::size_t Done = 0;
    float Rate = 0;
};

}  // namespace

TEST(AdlibStepping, RatesAndBounds) {
    struct Case {
        const char* Name;
        std::vector<float> Rates;
        long Ticks;
        player::StepEnd End;
        std::uint64_t TicksTaken;
        double Seconds;
    } cases[] = {
        {"ends", {10}, 31, player::StepEnd::SongEnded, 30, 3},
        {"rate changes", {10, 10, 100}, 5, player::StepEnd::SongEnded, 4, 0.2 + 0.02},
        {"rate drops below 1 Hz", {10, 10, 0.5f}, -1, player::StepEnd::BadRate, 2, 0.2},
        {"rate above 10 000 Hz", {20000}, -1, player::StepEnd::BadRate, 0, 0},
        {"rate not a number", {10, NAN}, -1, player::StepEnd::BadRate, 1, 0.1},
        {"rate infinite", {INFINITY}, -1, player::StepEnd::BadRate, 0, 0},
        {"rate 0", {0}, -1, player::StepEnd::BadRate, 0, 0},
        {"two hours at 1 Hz", {1}, -1, player::StepEnd::Limit, 7200, 7200},
        {"10^7 ticks at 10 kHz", {10000}, -1, player::StepEnd::Limit, 10'000'000, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        CountingOpl chip;
        ScriptedSong song(&chip, c.Rates, c.Ticks);
        player::SongClock clock;
        EXPECT_EQ(player::StepSong(song, clock, INFINITY, {}), c.End);
        EXPECT_EQ(clock.Ticks, c.TicksTaken);
        EXPECT_NEAR(clock.NextTick / player::SampleRate, c.Seconds, 1e-6 * (1 + c.Seconds));
    }
}

TEST(AdlibStepping, StopsWhereAskedAndOnlyThere) {
    CountingOpl chip;
    ScriptedSong song(&chip, {1000}, -1);
    player::SongClock clock;
    int asked = 0;
    // Up to frame 96 000 (two seconds): 2000 ticks, fewer than one look at the stop question.
    EXPECT_EQ(player::StepSong(song, clock, 2.0 * player::SampleRate, [&] { return ++asked > 2; }),
              player::StepEnd::Reached);
    EXPECT_EQ(clock.Ticks, 2000u);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(player::StepSong(song, clock, INFINITY, [&] { return ++asked > 2; }), player::StepEnd::Stopped);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(clock.Ticks, 3 * player::TicksPerStopCheck - 1);
}

TEST(AdlibStepping, TheMuteSwitchKeepsWritesFromTheChip) {
    CountingOpl chip;
    player::ForwardingOpl front(chip);
    ScriptedSong song(&front, {10}, 11);
    player::SongClock clock;
    front.Muted = true;
    front.init();
    player::StepSong(song, clock, INFINITY, {});
    EXPECT_EQ(chip.Writes, 0);
    EXPECT_EQ(chip.Inits, 0);
    front.Muted = false;
    front.init();
    song.rewind(0);
    clock = {};
    player::StepSong(song, clock, INFINITY, {});
    EXPECT_EQ(chip.Writes, 11);
    EXPECT_EQ(chip.Inits, 1);
}

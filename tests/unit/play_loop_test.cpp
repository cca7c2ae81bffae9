// The play loop over a song and an output of the test's own: what it writes, when it
// silences, what it shows as heard, and how the keys of one wake add up.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <cmath>
#include <deque>

#include "platform/keys.h"
#include "player/play_keys.h"
#include "player/play_loop.h"

using namespace player;

namespace {

// A song whose every sample is its frame number (mod 30000), so what reaches the output
// tells where in the song it came from.
class CountingSong final : public Song {
public:
    explicit CountingSong(std::uint64_t length) : Length(length) {}
    SongKind Kind() const override { return SongKind::Mod; }
    std::size_t Render(std::int16_t* out, std::size_t frames) override {
        std::size_t done = 0;
        while (done < frames) {
            if (Looping && At >= Length) At = Restart;
            std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(frames - done, Length - At));
            if (n == 0) break;
            for (std::size_t i = 0; i < n; ++i) {
                auto v = static_cast<std::int16_t>((At + i) % 30000);
                out[2 * (done + i)] = Muted[0] ? 0 : v;
                out[2 * (done + i) + 1] = Muted[1] ? 0 : v;
            }
            At += n;
            done += n;
        }
        return done;
    }
    bool Ended() const override { return !Looping && At >= Length; }
    // Two channels when asked for: the left and the right.
    int MutableChannels() const override { return Channels; }
    void SetChannelMuted(int c, bool muted) override { Muted[c] = muted; }
    bool ChannelMuted(int c) const override { return Muted[c]; }
    void SetLooping(bool looping) override { Looping = looping; }
    SongFacts Facts() const override { return {}; }
    void Position(SongPosition& p) const override {
        p.Frame = At;
        p.Seconds = static_cast<double>(At) / SampleRate;
    }
    bool Seek(double seconds, const StopAsked&) override {
        Seeks.push_back(seconds);
        At = std::min<std::uint64_t>(Length,
                                     static_cast<std::uint64_t>(std::llround(std::max(0.0, seconds) * SampleRate)));
        // Lands at the start of a "row", as a module does: the one before, or the nearest.
        At = Nearest ? std::min(Length, (At + Row / 2) / Row * Row) : At - At % Row;
        return true;
    }
    std::uint64_t Length, At = 0, Row = 1, Restart = 0;
    bool Nearest = false;
    int Channels = 0;
    bool Muted[2] = {false, false};
    bool Looping = false;
    std::vector<double> Seeks;
};

// An output of Capacity frames that hears Step frames at each wake, and
// whose descriptor is always readable, so the loop never sleeps.
class FakeOut final : public SoundOut {
public:
    explicit FakeOut(bool live) {
        if (live && pipe2(Wake, O_CLOEXEC | O_NONBLOCK) == 0) {
            char b = 1;
            EXPECT_EQ(write(Wake[1], &b, 1), 1);
        }
    }
    ~FakeOut() override {
        for (int fd : Wake)
            if (fd >= 0) close(fd);
    }
    void Listen() {
        if (!Paused) HeardFrames = std::min(WrittenFrames, HeardFrames + Step);
        if (Finished && HeardFrames == WrittenFrames) IsDrained = true;
    }
    std::size_t Room() override { return Wake[0] < 0 ? 4096 : Capacity - (WrittenFrames - HeardFrames); }
    bool Write(const std::int16_t* frames, std::size_t count, std::string& why) override {
        if (FailAfter >= 0 && Samples.size() / 2 >= static_cast<std::size_t>(FailAfter)) {
            why = "the disk is full";
            return false;
        }
        // As a sound server's stream: a write to a paused (corked) output starts it again.
        if (Paused && Wake[0] >= 0) Paused = false;
        Samples.insert(Samples.end(), frames, frames + 2 * count);
        Stream.insert(Stream.end(), frames, frames + 2 * count);
        WrittenFrames += count;
        return true;
    }
    std::uint64_t Rewritable() override { return std::min(WrittenFrames, HeardFrames + Lead); }
    bool Rewrite(std::uint64_t from, const std::int16_t* frames, std::size_t count, std::string& why) override {
        EXPECT_GE(from, Rewritable());
        EXPECT_LE(from, WrittenFrames);
        RewrittenAt.push_back({WrittenFrames, from});
        Stream.resize(2 * from);
        WrittenFrames = from;
        Finished = IsDrained = false;
        Events += "W";
        // A rewrite in place keeps a paused output paused, as the outputs' own do.
        const bool paused = Paused;
        const bool written = Write(frames, count, why);
        Paused = paused;
        return written;
    }
    void Pause() override { Paused = true, Events += "P"; }
    void Resume() override { Paused = false, Events += "R"; }
    std::uint64_t Heard() override { return HeardFrames; }
    std::uint64_t Written() override { return WrittenFrames; }
    void Finish() override { Finished = true, Events += "F"; }
    bool Drained() override { return Wake[0] < 0 || IsDrained; }
    bool Lost(std::string& why) override {
        if (!LostNow) return false;
        why = "the server went away";
        return true;
    }
    int WakeFd() override { return Wake[0]; }
    void TakeWake() override { Listen(); }
    bool Close(bool, std::string&) override { return true; }

    std::size_t Capacity = 8192, Step = 512, Lead = 100;
    long FailAfter = -1;
    bool LostNow = false, Paused = false, Finished = false, IsDrained = false;
    std::uint64_t HeardFrames = 0, WrittenFrames = 0;
    std::vector<std::int16_t> Samples;  // every write, in the order made
    std::vector<std::int16_t> Stream;   // what plays, frame by frame, rewrites in place
    // At each Rewrite: the frames written until then, and where it began.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> RewrittenAt;
    std::string Events;
    int Wake[2] = {-1, -1};
};

PcKey Ext(std::uint8_t scan) { return PcKey{0, scan}; }
PcKey Byte(char c) { return PcKey{static_cast<std::uint8_t>(c), 0}; }

// Hands out one batch per wake, the first after skip empty wakes; empty ones after. A song
// that should have ended long since is ended by an Esc, so that a fault fails, not hangs.
struct Script {
    std::deque<KeyBatch> Batches;
    int Skip = 0;
    int EscAfter = 20000;
    void Take(KeyBatch& b) {
        b = KeyBatch{};
        if (--EscAfter == 0) b.Keys.push_back(PcKey{EscCode, 0});
        if (Skip > 0) {
            --Skip;
            return;
        }
        if (!Batches.empty()) b = Batches.front(), Batches.pop_front();
    }
};

LoopIo IoOf(Script& s) {
    LoopIo io;
    io.TakeKeys = [&s](KeyBatch& b) { s.Take(b); };
    // An Esc byte stays unsettled while the script has more to hand out.
    io.EscSettlesInMs = [&s] { return s.Batches.empty() ? -1 : 1; };
    return io;
}

KeyBatch Keys(std::vector<PcKey> keys, bool escByte = false) {
    KeyBatch b;
    b.Keys = std::move(keys);
    b.EscByte = escByte;
    return b;
}

}  // namespace

TEST(PlayLoop, PlaysTheSongToItsEndIntoEitherKindOfOutput) {
    for (bool live : {false, true}) {
        SCOPED_TRACE(live ? "live" : "file");
        CountingSong song(100000);
        FakeOut out(live);
        Script keys;
        LoopResult r = PlayLoop(song, out, IoOf(keys));
        EXPECT_EQ(r.End, LoopEnd::Ended);
        EXPECT_EQ(r.Rendered, 100000u);
        ASSERT_EQ(out.Samples.size(), 200000u);
        for (std::size_t f = 0; f < 100000; f += 997)
            ASSERT_EQ(out.Samples[2 * f], static_cast<std::int16_t>(f % 30000));
        EXPECT_EQ(out.Events, "F");
    }
}

TEST(PlayLoop, EscSilencesAtItsByteAndEndsOrResumes) {
    struct Case {
        const char* Name;
        std::vector<KeyBatch> Batches;
        LoopEnd End;
        const char* Events;
    } cases[] = {
        {"lone Esc", {Keys({}, true), Keys({Byte(27)})}, LoopEnd::Esc, "P"},
        {"Esc with the byte", {Keys({Byte(27)}, true)}, LoopEnd::Esc, "P"},
        {"Esc after many keys",
         {Keys(std::vector<PcKey>(1000, Byte('x')), false), Keys({Byte('x'), Byte(27)}, true)},
         LoopEnd::Esc,
         "P"},
        // Keys typed before the Esc byte, read with it, leave it pending.
        {"keys read with the Esc byte",
         {Keys(std::vector<PcKey>(1000, Byte('x')), true), Keys({Byte(27)})},
         LoopEnd::Esc,
         "P"},
        {"a key's sequence", {Keys({}, true), Keys({Ext(platform::scan::Up)})}, LoopEnd::Ended, "PRF"},
        {"Esc byte gone quiet", {Keys({}, true)}, LoopEnd::Ended, "PRF"},
        {"Ctrl-C",
         {[] {
             KeyBatch b;
             b.Break = true;
             return b;
         }()},
         LoopEnd::Break,
         "P"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        CountingSong song(200000);
        FakeOut out(true);
        Script keys;
        keys.Skip = 3;
        keys.Batches.assign(c.Batches.begin(), c.Batches.end());
        LoopResult r = PlayLoop(song, out, IoOf(keys));
        EXPECT_EQ(r.End, c.End);
        EXPECT_EQ(out.Events, c.Events);
        if (c.End != LoopEnd::Ended) {
            EXPECT_LT(out.WrittenFrames, 200000u);
        }
    }
}

TEST(PlayLoop, OutputFailureAndLossEndTheLoopWithTheReason) {
    CountingSong song(100000);
    FakeOut full(false);
    full.FailAfter = 40000;
    Script none;
    LoopResult r = PlayLoop(song, full, IoOf(none));
    EXPECT_EQ(r.End, LoopEnd::Failed);
    EXPECT_EQ(r.Why, "the disk is full");

    CountingSong other(100000);
    FakeOut lost(true);
    lost.LostNow = true;
    r = PlayLoop(other, lost, IoOf(none));
    EXPECT_EQ(r.End, LoopEnd::Failed);
    EXPECT_EQ(r.Why, "the server went away");
}

// The output lags up to 8192 frames behind what was written: the screen shows where the
// song was at the last chunk heard, never where it was rendered to.
TEST(PlayLoop, ShowsThePositionHeardFromTheStamps) {
    CountingSong song(96000);
    FakeOut out(true);
    Script keys;
    LoopIo io = IoOf(keys);
    io.FrameMs = 0;
    std::size_t shown = 0;
    io.Show = [&](const SongPosition& heard, const PlayStatus&) {
        ++shown;
        EXPECT_LE(heard.Frame, out.HeardFrames);
        EXPECT_GT(heard.Frame + 2048, out.HeardFrames);
        EXPECT_DOUBLE_EQ(heard.Seconds, static_cast<double>(heard.Frame) / SampleRate);
    };
    EXPECT_EQ(PlayLoop(song, out, io).End, LoopEnd::Ended);
    EXPECT_GT(shown, 10u);
}

TEST(PlayLoop, KeysOfOneWakeGiveOneSeekFromThePositionHeardAndOneVolume) {
    using namespace platform::scan;
    CountingSong song(60 * SampleRate);
    FakeOut out(true);
    Script keys;
    keys.Skip = 40;  // 40 * 512 frames heard: 20480 of them
    keys.Batches.push_back(
        Keys({Ext(Right), Ext(Right), Ext(PgDn), Ext(Left), Byte('-'), Byte('-'), Byte('+'), Byte('-')}));
    LoopIo io = IoOf(keys);
    PlayStatus last;
    io.Show = [&](const SongPosition&, const PlayStatus& s) { last = s; };
    EXPECT_EQ(PlayLoop(song, out, io).End, LoopEnd::Ended);
    ASSERT_EQ(song.Seeks.size(), 1u);
    // From the first frame the output could still replace, 35 s on.
    EXPECT_NEAR(song.Seeks[0], 35 + (20480.0 + 100) / SampleRate, 1024.0 / SampleRate);
    EXPECT_EQ(out.Events, "WF");

    // Past the end the song is over.
    CountingSong shortSong(10 * SampleRate);
    FakeOut other(true);
    Script forward;
    forward.Skip = 5;
    forward.Batches.push_back(Keys({Ext(PgDn)}));
    EXPECT_EQ(PlayLoop(shortSong, other, IoOf(forward)).End, LoopEnd::Ended);
    EXPECT_EQ(other.Events, "WF");
    EXPECT_LT(other.WrittenFrames, 10u * SampleRate);
    EXPECT_EQ(last.VolumePercent, 80);
    // The last frames were scaled: frame f holds f % 30000 at 80%.
    EXPECT_EQ(out.Stream.back(), static_cast<std::int16_t>((60 * SampleRate - 1) % 30000 * 80 / 100));
}

// A volume key is heard at once: what the output holds is written again in place at the new
// gain, from the first frame it can replace, so the song neither skips nor repeats.
TEST(PlayLoop, AVolumeChangeRewritesWhatTheOutputHolds) {
    CountingSong song(100000);
    FakeOut out(true);
    Script keys;
    keys.Skip = 6;
    keys.Batches.push_back(Keys({Byte('-'), Byte('-')}));
    EXPECT_EQ(PlayLoop(song, out, IoOf(keys)).End, LoopEnd::Ended);
    EXPECT_EQ(out.Events, "WF");
    ASSERT_EQ(out.RewrittenAt.size(), 1u);
    auto [writtenBefore, from] = out.RewrittenAt[0];
    ASSERT_LT(from, writtenBefore);  // something was queued and replaced
    // Every frame of the song once, in order: at 100% before the rewrite, at 80% from it on.
    ASSERT_EQ(out.Stream.size(), 200000u);
    for (std::size_t f = 0; f < 100000; ++f) {
        int full = static_cast<int>(f % 30000);
        ASSERT_EQ(out.Stream[2 * f], static_cast<std::int16_t>(f < from ? full : full * 80 / 100)) << f;
    }
}

TEST(PlayLoop, SpacePausesAndResumesAndVolumeStaysWithin0And100) {
    CountingSong song(100000);
    FakeOut out(true);
    Script keys;
    keys.Skip = 2;
    keys.Batches = {Keys({Byte(' ')}), Keys({}), Keys(std::vector<PcKey>(15, Byte('-'))),
                    Keys({Byte(' '), Byte(' '), Byte(' ')})};
    LoopIo io = IoOf(keys);
    std::vector<PlayStatus> seen;
    io.Show = [&](const SongPosition&, const PlayStatus& s) { seen.push_back(s); };
    EXPECT_EQ(PlayLoop(song, out, io).End, LoopEnd::Ended);
    // The volume set while paused: what was queued is written again at once, still paused.
    EXPECT_EQ(out.Events, "PWRF");
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const PlayStatus& s) { return s.Paused; }));
    EXPECT_EQ(seen.back().VolumePercent, 0);
    EXPECT_FALSE(seen.back().Paused);
    // At 0% the rest is silence.
    EXPECT_EQ(out.Samples[out.Samples.size() - 2], 0);
}

TEST(PlayKeys, KeysOfAWakeFoldIntoOneChange) {
    using namespace platform::scan;
    struct Case {
        const char* Name;
        std::vector<PcKey> Keys;
        double Seek;
        int Volume;
        bool Paused;
        std::vector<bool> Muted;
        int Cursor;
        PlayView View;
    } cases[] = {
        {"nothing", {}, 0, 0, false, {false, false, false, false}, 0, PlayView::Main},
        {"seeks add up",
         {Ext(Left), Ext(Left), Ext(PgUp)},
         -40,
         0,
         false,
         {false, false, false, false},
         0,
         PlayView::Main},
        {"Space twice is nothing",
         {Byte(' '), Byte(' '), Byte('+'), Byte('+')},
         0,
         2,
         false,
         {false, false, false, false},
         0,
         PlayView::Main},
        {"mute keys, twice is nothing",
         {Byte('2'), Byte('4'), Byte('4'), Byte('0')},
         0,
         0,
         false,
         {false, true, false, false},
         0,
         PlayView::Main},
        {"m mutes at the cursor",
         {Byte('>'), Byte('.'), Byte('m'), Byte('>'), Byte('>'), Byte('>')},
         0,
         0,
         false,
         {false, false, true, false},
         3,
         PlayView::Main},
        {"the cursor stops at the ends",
         {Byte('<'), Byte(','), Byte('M')},
         0,
         0,
         false,
         {true, false, false, false},
         0,
         PlayView::Main},
        {"s solos, s again brings all back",
         {Byte('>'), Byte('s')},
         0,
         0,
         false,
         {true, false, true, true},
         1,
         PlayView::Main},
        {"", {Byte('s'), Byte('s')}, 0, 0, false, {false, false, false, false}, 0, PlayView::Main},
        // The key that takes the help page away does nothing else, Esc included.
        {"help closed by a key",
         {Byte('h'), Byte(' '), Byte('1')},
         0,
         0,
         false,
         {true, false, false, false},
         0,
         PlayView::Main},
        {"help closed by Esc",
         {Ext(F1), Byte(27), Byte('\t')},
         0,
         0,
         false,
         {false, false, false, false},
         0,
         PlayView::Names},
        {"help stays", {Byte('\t'), Byte('?')}, 0, 0, false, {false, false, false, false}, 0, PlayView::Help},
        // Not ours: letters, an extended key whose scan is '+'.
        {"others",
         {Byte('a'), PcKey{0, '+'}, Byte(0x4B)},
         0,
         0,
         false,
         {false, false, false, false},
         0,
         PlayView::Main},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        PlayStatus s;
        s.Channels = 4;
        KeyMoves m = FoldKeys(c.Keys, s, 0);
        EXPECT_FALSE(m.Esc);
        EXPECT_EQ(m.SeekSeconds, c.Seek);
        EXPECT_EQ(m.VolumeSteps, c.Volume);
        EXPECT_EQ(s.Paused, c.Paused);
        EXPECT_EQ(s.Muted, c.Muted);
        EXPECT_EQ(s.Cursor, c.Cursor);
        EXPECT_EQ(s.View, c.View);
    }
    // A song with nothing to mute: the keys answer that there is no such channel.
    PlayStatus none;
    FoldKeys({Byte('3'), Byte('s'), Byte('>')}, none, 0);
    EXPECT_TRUE(none.Muted.empty());
    EXPECT_EQ(none.Cursor, 0);
    FoldKeys({Byte('3')}, none, 0);
    EXPECT_EQ(none.Done, KeyDone::NoChannel);
    EXPECT_EQ(none.DoneChannel, 2);
    // Up and Down scroll the names page only, within what it holds; Home is a seek from the start.
    PlayStatus names;
    names.View = PlayView::Names;
    FoldKeys({Ext(Down), Ext(Down), Ext(Down), Ext(Up)}, names, 2);
    EXPECT_EQ(names.NamesScroll, 1);
    KeyMoves home = FoldKeys({Ext(Right), Ext(Home), Ext(Right)}, names, 2);
    EXPECT_TRUE(home.FromStart);
    EXPECT_EQ(home.SeekSeconds, 5);
    EXPECT_TRUE(FoldKeys({Byte('l'), Byte(27), Byte('1')}, names, 2).Esc);
}

// A mute is heard at once: the song renders again from the first frame the output can
// replace, the muted channel silent from there, and every other frame of the song is heard
// once and in order, though the song's seek lands at the start of a row.
TEST(PlayLoop, AMuteRendersAgainInPlace) {
    for (bool nearest : {false, true}) {
        SCOPED_TRACE(nearest ? "lands at the nearest row" : "lands at the row before");
        CountingSong song(100000);
        song.Channels = 2;
        song.Row = 777;
        song.Nearest = nearest;
        FakeOut out(true);
        Script keys;
        keys.Skip = 6;
        keys.Batches.push_back(Keys({Byte('1'), Byte('2'), Byte('2')}));
        LoopIo io = IoOf(keys);
        PlayStatus last;
        io.Show = [&](const SongPosition&, const PlayStatus& s) { last = s; };
        EXPECT_EQ(PlayLoop(song, out, io).End, LoopEnd::Ended);
        EXPECT_EQ(out.Events, "WF");
        ASSERT_EQ(out.RewrittenAt.size(), 1u);
        auto [writtenBefore, from] = out.RewrittenAt[0];
        ASSERT_LT(from, writtenBefore);
        ASSERT_EQ(out.Stream.size(), 200000u);
        for (std::size_t f = 0; f < 100000; ++f) {
            auto v = static_cast<std::int16_t>(f % 30000);
            ASSERT_EQ(out.Stream[2 * f], f < from ? v : 0) << f;
            ASSERT_EQ(out.Stream[2 * f + 1], v) << f;
        }
        EXPECT_EQ(last.Muted, (std::vector<bool>{true, false}));
        EXPECT_EQ(last.Done, KeyDone::Unmuted);
        EXPECT_EQ(last.DoneChannel, 1);
    }
}

// l: at its end the song starts again at its restart place until l is pressed again; then
// it ends at its end.
TEST(PlayLoop, LoopPlaysOnFromTheRestartUntilTurnedOff) {
    CountingSong song(50000);
    song.Restart = 20000;
    FakeOut out(true);
    Script keys;
    keys.Skip = 10;
    keys.Batches.push_back(Keys({Byte('l')}));
    for (int i = 0; i < 150; ++i) keys.Batches.push_back(Keys({}));
    keys.Batches.push_back(Keys({Byte('L')}));
    EXPECT_EQ(PlayLoop(song, out, IoOf(keys)).End, LoopEnd::Ended);
    // Heard in order: 0 .. 49999, then 20000 .. 49999 as often as the loop went round.
    std::size_t frames = out.Stream.size() / 2;
    ASSERT_GT(frames, 80000u);
    std::uint64_t expect = 0;
    int rounds = 0;
    for (std::size_t f = 0; f < frames; ++f) {
        if (expect == 50000) expect = 20000, ++rounds;
        ASSERT_EQ(out.Stream[2 * f], static_cast<std::int16_t>(expect % 30000)) << f;
        ++expect;
    }
    EXPECT_EQ(expect, 50000u) << "it ended at the song's end";
    EXPECT_GE(rounds, 1);
}

// Space and Tab act on an odd count in one wake: a quick double press changes nothing.
TEST(PlayLoop, SpaceAndTabToggleOnOddCountsPerWake) {
    const PcKey space = Byte(' '), tab = Byte('\t');
    struct Case {
        const char* Name;
        std::vector<KeyBatch> Batches;
        const char* Events;
        bool EverPaused, EverOtherView, EndsInOtherView;
    } cases[] = {
        {"one Space, then one", {Keys({space}), Keys({space})}, "PRF", true, false, false},
        {"two Spaces", {Keys({space, space})}, "F", false, false, false},
        {"three Spaces, then one", {Keys({space, space, space}), Keys({space})}, "PRF", true, false, false},
        {"one Tab", {Keys({tab})}, "F", false, true, true},
        {"two Tabs", {Keys({tab, tab})}, "F", false, false, false},
        {"three Tabs", {Keys({tab, tab, tab})}, "F", false, true, true},
        {"one Tab, then one", {Keys({tab}), Keys({tab})}, "F", false, true, false},
        {"two of each", {Keys({tab, space, tab, space})}, "F", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        CountingSong song(100000);
        FakeOut out(true);
        Script keys;
        keys.Skip = 5;
        keys.Batches.assign(c.Batches.begin(), c.Batches.end());
        LoopIo io = IoOf(keys);
        io.FrameMs = 0;
        bool paused = false, other = false;
        PlayStatus last;
        io.Show = [&](const SongPosition&, const PlayStatus& s) {
            paused = paused || s.Paused, other = other || s.View == PlayView::Names;
            last = s;
        };
        EXPECT_EQ(PlayLoop(song, out, io).End, LoopEnd::Ended);
        EXPECT_EQ(out.Events, c.Events);
        EXPECT_EQ(paused, c.EverPaused);
        EXPECT_EQ(other, c.EverOtherView);
        EXPECT_EQ(last.View == PlayView::Names, c.EndsInOtherView);
    }
}

// A volume step while paused rewrites what the output holds at once, still paused: nothing
// is heard until the resume, and from there the song goes on at the new level.
TEST(PlayLoop, AVolumeStepWhilePausedIsHeardFromTheResume) {
    CountingSong song(100000);
    FakeOut out(true);
    int wake = 0;
    std::uint64_t heardAtVolume = 0, heardBeforeResume = 0;
    LoopIo io;
    io.TakeKeys = [&](KeyBatch& b) {
        b = KeyBatch{};
        ++wake;
        if (wake == 5) b.Keys = {Byte(' ')};
        if (wake == 10) b.Keys = {Byte('-'), Byte('-')}, heardAtVolume = out.HeardFrames;
        if (wake == 30) b.Keys = {Byte(' ')}, heardBeforeResume = out.HeardFrames;
        if (wake > 20000) b.Keys = {PcKey{EscCode, 0}};
    };
    EXPECT_EQ(PlayLoop(song, out, io).End, LoopEnd::Ended);
    EXPECT_EQ(heardBeforeResume, heardAtVolume) << "heard while paused";
    EXPECT_EQ(out.Events, "PWRF");
    // Resumed, the rest comes at the new level, from the first frame the output could replace.
    ASSERT_EQ(out.RewrittenAt.size(), 1u);
    const std::uint64_t from = out.RewrittenAt[0].second;
    EXPECT_EQ(from, heardAtVolume + out.Lead);
    ASSERT_EQ(out.Stream.size(), 200000u);
    for (std::size_t f = 0; f < 100000; ++f) {
        int full = static_cast<int>(f % 30000);
        ASSERT_EQ(out.Stream[2 * f], static_cast<std::int16_t>(f < from ? full : full * 80 / 100)) << f;
    }
}

// The volume stays within 0 and 100 however many steps a wake brings; the samples follow.
TEST(PlayLoop, VolumeStaysWithin0And100) {
    struct Case {
        const char* Name;
        std::vector<KeyBatch> Batches;
        int Percent;
    } cases[] = {
        {"a step up from 100", {Keys({Byte('+')})}, 100},
        {"three up", {Keys(std::vector<PcKey>(3, Byte('+')))}, 100},
        {"down, then more up", {Keys({Byte('-'), Byte('-')}), Keys(std::vector<PcKey>(5, Byte('+')))}, 100},
        {"fifteen down", {Keys(std::vector<PcKey>(15, Byte('-')))}, 0},
        {"fifteen down, then one up", {Keys(std::vector<PcKey>(15, Byte('-'))), Keys({Byte('+')})}, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        CountingSong song(100000);
        FakeOut out(true);
        Script keys;
        keys.Skip = 4;
        keys.Batches.assign(c.Batches.begin(), c.Batches.end());
        LoopIo io = IoOf(keys);
        PlayStatus last;
        io.Show = [&](const SongPosition&, const PlayStatus& s) { last = s; };
        EXPECT_EQ(PlayLoop(song, out, io).End, LoopEnd::Ended);
        EXPECT_EQ(last.VolumePercent, c.Percent);
        EXPECT_EQ(out.Stream.back(), static_cast<std::int16_t>(99999 % 30000 * c.Percent / 100));
    }
}

#include <fstream>

#include "temp_folder.h"
#include "tone_mod.h"

namespace {

// How strongly hz sounds in n frames from `from` (Hann-windowed: the tones an octave apart
// stay apart), 0 .. 1.
double ToneIn(const std::vector<std::int16_t>& pcm, std::size_t from, std::size_t n, double hz) {
    double w = 2 * M_PI * hz / SampleRate, s1 = 0, s2 = 0;
    for (std::size_t i = 0; i < n && 2 * (from + i) < pcm.size(); ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / static_cast<double>(n - 1));
        double s = pcm[2 * (from + i)] / 32768.0 * hann + 2 * std::cos(w) * s1 - s2;
        s2 = s1, s1 = s;
    }
    return std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2)) * 4 / static_cast<double>(n);
}

}  // namespace

// A module's solo, pressed anywhere in the song: from the first frame rewritten on, the other
// channels' tones are gone and the cursor's stays.
TEST(PlayLoop, ASoloOfAModuleIsRenderedAgainWhereverItComes) {
    testutil::TempFolder dir;
    const auto bytes = tonemod::ToneMod(4, 3);
    std::ofstream(dir.Path + "/tones.mod", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    for (int wake = 30; wake < 2000; wake += 37) {
        SCOPED_TRACE(wake);
        LoadOutcome l = LoadModuleSong(dir.Path + "/tones.mod");
        ASSERT_TRUE(l.Loaded);
        FakeOut out(true);
        int n = 0;
        LoopIo io;
        io.TakeKeys = [&](KeyBatch& b) {
            b = KeyBatch{};
            if (++n == wake) b.Keys = {Byte('s')};
        };
        PlayLoop(*l.Loaded, out, io);
        ASSERT_EQ(out.RewrittenAt.size(), 1u);
        const std::size_t from = out.RewrittenAt[0].second;
        for (std::size_t at = from; at + 480 <= from + 48000 && 2 * (at + 480) <= out.Stream.size(); at += 480) {
            // Against the cursor's tone: a note struck again (each order's first row) spreads a
            // little of it over the others' pitches for one window, a tone left on is as loud.
            const double kept = ToneIn(out.Stream, at, 480, tonemod::ToneHz(0));
            EXPECT_GT(kept, 0.02) << at - from;
            for (int c = 1; c < 4; ++c)
                EXPECT_LT(ToneIn(out.Stream, at, 480, tonemod::ToneHz(c)), kept / 4) << c << " " << at - from;
        }
    }
}

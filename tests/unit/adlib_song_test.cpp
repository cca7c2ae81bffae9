// The AdLib song through its interface: damaged songs end with their box or play, within a
// bound; lengths come from the song's own events (also past ten minutes); a seek lands where
// asked; and the checks and instrument lists the load is made of, directly.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>

#include "player/song/banks.h"
#include "player/song/mus_check.h"
#include "player/song/rol_check.h"
#include "player/song/song.h"
#include "songs.h"
#include "temp_folder.h"

using player::LoadOutcome;
using player::SongKind;

namespace {

using Bytes = songgen::Bytes;

const std::string RolDamaged = "The song does not load: it is damaged or not a ROL song.";
const std::string MusDamaged = "The song does not load: it is damaged or not a MUS song.";

void PutU16(Bytes& b, std::size_t at, unsigned v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void PutU32(Bytes& b, std::size_t at, std::uint32_t v) {
    PutU16(b, at, v & 0xFFFF);
    PutU16(b, at + 2, v >> 16);
}
void PutF32(Bytes& b, std::size_t at, float f) {
    std::uint32_t v;
    std::memcpy(&v, &f, sizeof v);
    PutU32(b, at, v);
}
std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

Bytes Rol() { return songgen::MakeRol(songgen::MakeTune(1)); }
Bytes Mus() { return songgen::MakeMus(songgen::MakeTune(1), "tune"); }
double TuneSeconds() { return songgen::MakeTune(1).StepCount * 0.2; }

// Offsets in our generated ROL: the basic tempo, the tempo events' count, the first tempo
// multiplier, the first voice's last-note time and its first note and duration.
constexpr std::size_t RolTempo = 197, RolTempoCount = 201, RolMultiplier = 205, RolLast = 224, RolNote = 226,
                      RolDuration = 228;
// In a MUS: ticks per beat, the data size, the basic tempo; the data starts at 70.
constexpr std::size_t MusTickBeat = 36, MusDataSize = 42, MusTempo = 60, MusData = 70;

// A MUS with bytes put in at the start of its data, after the first delay byte.
Bytes MusWith(const Bytes& commands) {
    Bytes b = Mus();
    b.insert(b.begin() + MusData + 1, commands.begin(), commands.end());
    PutU32(b, MusDataSize, static_cast<std::uint32_t>(b.size() - MusData));
    return b;
}

// A ROL of one voice holding note 60 for ticks ticks with the given instrument, at 10 ticks
// a second (4 ticks a beat at 150 beats a minute); the other voices are empty.
Bytes RolOfNote(unsigned ticks, const std::vector<std::string>& instruments = {"PIANO1"}) {
    const Bytes base = Rol();
    Bytes b(base.begin(), base.begin() + 209);
    auto u16 = [&](unsigned v) { b.push_back(v & 0xFF), b.push_back(static_cast<std::uint8_t>(v >> 8)); };
    auto zeros = [&](int n) { b.insert(b.end(), static_cast<std::size_t>(n), 0); };
    for (std::size_t v = 0; v < 9; ++v) {
        bool used = v < instruments.size();
        zeros(15);
        u16(used ? ticks : 0);
        // Notes of at most 30 000 ticks each, which the 16-bit durations hold.
        for (unsigned left = used ? ticks : 0; left > 0;) {
            unsigned d = std::min(left, 30000u);
            u16(60 - 3 * static_cast<unsigned>(v)), u16(d);
            left -= d;
        }
        zeros(15);
        u16(used ? 1 : 0);
        if (used) {
            u16(0);
            std::string name = instruments[v];
            name.resize(12, '\0');
            b.insert(b.end(), name.begin(), name.end());
        }
        for (int k = 0; k < 2; ++k) zeros(15), u16(0);
    }
    return b;
}

class AdlibSong : public ::testing::Test {
protected:
    testutil::TempFolder Folder;

    LoadOutcome Load(SongKind kind, const Bytes& song, const Bytes& bank, const player::StopAsked& stop = {}) {
        bool rol = kind == SongKind::Rol;
        std::string s = Folder.File(rol ? "SONG.ROL" : "SONG.MUS", Text(song));
        std::string b = Folder.File(rol ? "STANDARD.BNK" : "SONG.SND", Text(bank));
        return player::LoadAdlibSong(kind, s, b, stop);
    }
    // Renders the song to its end in chunks of a tenth of a second: the frames it made.
    static std::uint64_t RenderAll(player::Song& song, double* rms = nullptr) {
        std::vector<std::int16_t> pcm(2 * 4800);
        std::uint64_t frames = 0;
        double sum = 0;
        for (int i = 0; i < 100000; ++i) {
            std::size_t n = song.Render(pcm.data(), 4800);
            for (std::size_t k = 0; k < 2 * n; ++k) sum += static_cast<double>(pcm[k]) * pcm[k];
            frames += n;
            if (n < 4800) break;
        }
        EXPECT_TRUE(song.Ended());
        EXPECT_EQ(song.Render(pcm.data(), 4800), 0u) << "an ended song gives no more";
        if (rms) *rms = frames ? std::sqrt(sum / (2.0 * static_cast<double>(frames))) / 32768 : 0;
        return frames;
    }
};

}  // namespace

// Each case is a few bytes changed in one of our generated songs; each ends with its box
// or plays to an end, quickly, and never hangs.
TEST_F(AdlibSong, DamagedSongsEndWithTheirBoxOrPlay) {
    struct Case {
        const char* Name;
        SongKind Kind;
        std::function<void(Bytes&)> Damage;
        std::string Problem;  // empty: it plays, for Seconds
        double Seconds = 0;
    };
    const double tune = TuneSeconds();
    const Case cases[] = {
        {"tempo 1e22 with multiplier 1e-37", SongKind::Rol,
         [](Bytes& b) { PutF32(b, RolTempo, 1e22f), PutF32(b, RolMultiplier, 1e-37f); }, RolDamaged},
        {"negative tempo", SongKind::Rol, [](Bytes& b) { PutF32(b, RolTempo, -150); }, RolDamaged},
        {"tempo not a number", SongKind::Rol, [](Bytes& b) { PutF32(b, RolTempo, NAN); }, RolDamaged},
        {"infinite multiplier", SongKind::Rol, [](Bytes& b) { PutF32(b, RolMultiplier, INFINITY); }, RolDamaged},
        {"under a tick a second", SongKind::Rol, [](Bytes& b) { PutF32(b, RolMultiplier, 0.05f); }, RolDamaged},
        {"no ticks per beat", SongKind::Rol, [](Bytes& b) { PutU16(b, 44, 0); }, RolDamaged},
        {"tempo events -1", SongKind::Rol, [](Bytes& b) { PutU16(b, RolTempoCount, 0xFFFF); }, RolDamaged},
        {"last note at 32767", SongKind::Rol, [](Bytes& b) { PutU16(b, RolLast, 32767); }, RolDamaged},
        {"a note of no length", SongKind::Rol, [](Bytes& b) { PutU16(b, RolDuration, 0); }, RolDamaged},
        {"note below the tables", SongKind::Rol, [](Bytes& b) { PutU16(b, RolNote, 5); }, RolDamaged},
        {"cut to 400 bytes", SongKind::Rol, [](Bytes& b) { b.resize(400); }, RolDamaged},
        {"cut by one byte", SongKind::Rol, [](Bytes& b) { b.pop_back(); }, RolDamaged},
        {"twice the tempo", SongKind::Rol, [](Bytes& b) { PutF32(b, RolTempo, 300); }, "", tune / 2},
        {"data size 4 GB", SongKind::Mus, [](Bytes& b) { PutU32(b, MusDataSize, 0xFFFFFFF0u); }, MusDamaged},
        {"data size one past the file", SongKind::Mus,
         [](Bytes& b) { PutU32(b, MusDataSize, static_cast<std::uint32_t>(b.size() - MusData + 1)); }, MusDamaged},
        {"tempo 0", SongKind::Mus, [](Bytes& b) { PutU16(b, MusTempo, 0); }, MusDamaged},
        {"over 10 000 ticks a second", SongKind::Mus,
         [](Bytes& b) { b[MusTickBeat] = 255, PutU16(b, MusTempo, 60000); }, MusDamaged},
        {"cut to 120 bytes", SongKind::Mus, [](Bytes& b) { b.resize(120); }, MusDamaged},
        {"stop byte cut off", SongKind::Mus,
         [](Bytes& b) { b.pop_back(), PutU32(b, MusDataSize, static_cast<std::uint32_t>(b.size() - MusData)); },
         MusDamaged},
        {"system message never ended", SongKind::Mus, [](Bytes& b) { b.back() = 0xF0; }, MusDamaged},
        {"delays to the end", SongKind::Mus, [](Bytes& b) { b.back() = 0xF8, b[b.size() - 2] = 0xF8; }, MusDamaged},
        {"running status first", SongKind::Mus, [](Bytes& b) { b[MusData + 1] = 0x40; }, MusDamaged},
        {"unknown command", SongKind::Mus, [](Bytes& b) { b[MusData + 1] = 0xF5; }, MusDamaged},
        {"timbre list after the data", SongKind::Mus,
         [](Bytes& b) {
             b.insert(b.end(), {0x77, 0x77, 0, 0});
         },
         MusDamaged},
        {"tempo multiplied past 10 000", SongKind::Mus,
         [](Bytes& b) {
             b = MusWith({0xF0, 0x7F, 0x00, 0xFF, 0x7F, 0xF7, 0x00});
         },
         MusDamaged},
        {"tempo doubled", SongKind::Mus,
         [](Bytes& b) {
             b = MusWith({0xF0, 0x7F, 0x00, 0x02, 0x00, 0xF7, 0x00});
         },
         "", tune / 2},
        {"as made", SongKind::Mus, [](Bytes&) {}, "", tune},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        bool rol = c.Kind == SongKind::Rol;
        Bytes song = rol ? Rol() : Mus();
        c.Damage(song);
        auto start = std::chrono::steady_clock::now();
        LoadOutcome out = Load(c.Kind, song, rol ? songgen::MakeBnk() : songgen::MakeSnd());
        EXPECT_FALSE(out.Stopped);
        if (!c.Problem.empty()) {
            EXPECT_EQ(out.Problem, c.Problem);
            EXPECT_FALSE(out.Loaded);
        } else {
            EXPECT_EQ(out.Problem, "");
            ASSERT_TRUE(out.Loaded);
            EXPECT_NEAR(out.Loaded->Facts().TotalSeconds, c.Seconds, 0.1);
            double rms = 0;
            EXPECT_NEAR(static_cast<double>(RenderAll(*out.Loaded, &rms)) / player::SampleRate, c.Seconds, 0.1);
            EXPECT_GT(rms, 0.005);
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    }
}

TEST_F(AdlibSong, BanksAndTheirWording) {
    const std::string song = Folder.File("SONG.ROL", Text(Rol()));
    LoadOutcome none = player::LoadAdlibSong(SongKind::Rol, song, "", {});
    std::string folder = Folder.Path.substr(Folder.Path.rfind('/') + 1);
    for (char& c : folder) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(none.Problem, "The instrument bank STANDARD.BNK is not in the song's folder " + folder + ".");
    // Too large: a sparse file past the limit, which is never read.
    std::string big = Folder.File("STANDARD.BNK", "");
    ASSERT_EQ(truncate(big.c_str(), static_cast<off_t>(65) << 20), 0);
    EXPECT_EQ(player::LoadAdlibSong(SongKind::Rol, song, big, {}).Problem,
              "The instrument bank STANDARD.BNK is too large to be a bank.");
    std::string mus = Folder.File("TUNE.MUS", Text(Mus()));
    std::string snd = Folder.File("TUNE.SND", "");
    ASSERT_EQ(truncate(snd.c_str(), static_cast<off_t>(65) << 20), 0);
    EXPECT_EQ(player::LoadAdlibSong(SongKind::Mus, mus, snd, {}).Problem,
              "The timbre bank TUNE.SND is too large to be a bank.");
}

// The bank lacks instruments (ROL) or timbres (MUS): named in the warning, with a note when
// fewer than half are there; none at all is a problem.
TEST_F(AdlibSong, WhatTheBankLacksIsNamed) {
    struct Case {
        const char* Name;
        SongKind Kind;
        Bytes Song;
        std::string Problem, Warning;
    };
    Bytes mus9 = Mus();
    mus9[MusData + 2] = 9;  // the melody's program change asks for timbre 9 of 5
    Bytes musNone = mus9;
    musNone[MusData + 5] = 12;  // and the bass for 12
    const Case cases[] = {
        {"all there", SongKind::Rol, RolOfNote(20, {"PIANO1", "BASS1"}), "", ""},
        {"one of two", SongKind::Rol, RolOfNote(20, {"PIANO1", "GHOST1"}), "",
         "STANDARD.BNK lacks the instrument GHOST1. The song plays without it."},
        {"one of three", SongKind::Rol, RolOfNote(20, {"GHOST1", "piano1", "Ghost2"}), "",
         "STANDARD.BNK lacks these instruments: GHOST1, Ghost2. The song plays without them. "
         "Only 1 of its 3 instruments is there: the song sounds nearly silent."},
        {"none", SongKind::Rol, RolOfNote(20, {"GHOST1", "GHOST2"}),
         "STANDARD.BNK holds none of the song's instruments: GHOST1, GHOST2.", ""},
        {"timbre 9 of 5", SongKind::Mus, mus9, "", "SONG.SND lacks the timbre 9. The song plays without it."},
        {"no timbre", SongKind::Mus, musNone, "SONG.SND holds none of the song's timbres: 9, 12.", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        bool rol = c.Kind == SongKind::Rol;
        LoadOutcome out = Load(c.Kind, c.Song, rol ? songgen::MakeBnk() : songgen::MakeSnd());
        EXPECT_EQ(out.Problem, c.Problem);
        EXPECT_EQ(out.Warning, c.Warning);
        EXPECT_EQ(static_cast<bool>(out.Loaded), c.Problem.empty());
    }
}

// Past the ten minutes libadplug's own reckoning stops at; Esc during the stepping ends the
// load.
TEST_F(AdlibSong, LongSongGetsItsWholeLengthAndStopEndsItsLoad) {
    const Bytes song = RolOfNote(7200);  // twelve minutes at ten ticks a second
    LoadOutcome out = Load(SongKind::Rol, song, songgen::MakeBnk());
    ASSERT_TRUE(out.Loaded) << out.Problem;
    EXPECT_NEAR(out.Loaded->Facts().TotalSeconds, 720, 0.2);
    // Its last second, after a seek.
    ASSERT_TRUE(out.Loaded->Seek(719, {}));
    EXPECT_NEAR(static_cast<double>(RenderAll(*out.Loaded)) / player::SampleRate, 1, 0.15);

    int asked = 0;
    LoadOutcome stopped = Load(SongKind::Rol, song, songgen::MakeBnk(), [&] { return ++asked >= 1; });
    EXPECT_TRUE(stopped.Stopped);
    EXPECT_FALSE(stopped.Loaded);
    EXPECT_EQ(stopped.Problem, "");
    EXPECT_EQ(asked, 1);
}

TEST_F(AdlibSong, SeekLandsWhereAskedAndPlaysOnFromThere) {
    for (SongKind kind : {SongKind::Rol, SongKind::Mus}) {
        SCOPED_TRACE(kind == SongKind::Rol ? "ROL" : "MUS");
        bool rol = kind == SongKind::Rol;
        LoadOutcome out = Load(kind, rol ? Rol() : Mus(), rol ? songgen::MakeBnk() : songgen::MakeSnd());
        ASSERT_TRUE(out.Loaded) << out.Problem;
        player::Song& song = *out.Loaded;
        const auto total = static_cast<std::uint64_t>(std::llround(song.Facts().TotalSeconds * player::SampleRate));
        std::vector<std::int16_t> pcm(2 * 4800);
        song.Render(pcm.data(), 4800);

        ASSERT_TRUE(song.Seek(1.5, {}));
        player::SongPosition p;
        song.Position(p);
        EXPECT_EQ(p.Frame, 72000u);
        EXPECT_DOUBLE_EQ(p.Seconds, 1.5);
        double rms = 0;
        EXPECT_EQ(RenderAll(song, &rms), total - 72000);
        EXPECT_GT(rms, 0.005) << "the song sounds after the seek";

        // Back to the start after its end: the whole song again.
        ASSERT_TRUE(song.Seek(0, {}));
        EXPECT_FALSE(song.Ended());
        EXPECT_EQ(RenderAll(song), total);
        // Past the end and before the start: clamped.
        ASSERT_TRUE(song.Seek(1e9, {}));
        song.Position(p);
        EXPECT_EQ(p.Frame, total);
        EXPECT_EQ(song.Render(pcm.data(), 4800), 0u);
        ASSERT_TRUE(song.Seek(-5, {}));
        EXPECT_EQ(RenderAll(song), total);
    }
    // A seek broken off still leaves a playable song, where Position says.
    LoadOutcome out = Load(SongKind::Rol, RolOfNote(7200), songgen::MakeBnk());
    ASSERT_TRUE(out.Loaded);
    EXPECT_FALSE(out.Loaded->Seek(700, [] { return true; }));
    player::SongPosition p;
    out.Loaded->Position(p);
    EXPECT_LT(p.Seconds, 700);
    std::vector<std::int16_t> pcm(2 * 4800);
    EXPECT_EQ(out.Loaded->Render(pcm.data(), 4800), 4800u);
}

// A tune of long notes (0.2 s a step): the melody's BRASS1 holds 6 dB below its attack, the
// bass's BASS1 fades while held, so a held note is quieter later than when it was struck.
songgen::Tune LongNotes() {
    songgen::Tune t;
    t.Instrument = 0;
    for (int steps : {13, 7, 17, 9, 11, 15}) t.Melody.push_back({62 + steps % 5, steps});
    for (int steps : {10, 21, 8, 19, 14}) t.Bass.push_back({38 + steps % 4, steps});
    t.StepCount = 72;
    return t;
}

double Rms(const std::vector<std::int16_t>& pcm, std::size_t fromFrame, std::size_t frames) {
    double sum = 0;
    for (std::size_t i = 2 * fromFrame; i < 2 * (fromFrame + frames) && i < pcm.size(); ++i)
        sum += static_cast<double>(pcm[i]) * pcm[i];
    return std::sqrt(sum / (2.0 * static_cast<double>(frames))) / 32768;
}

// After a seek the first 150 ms sound at the level of the song played to that place, not
// as notes struck afresh; also for places just after a note began and for a seek back.
TEST_F(AdlibSong, SeekLandsAtTheSongsOwnLevel) {
    for (SongKind kind : {SongKind::Rol, SongKind::Mus}) {
        SCOPED_TRACE(kind == SongKind::Rol ? "ROL" : "MUS");
        bool rol = kind == SongKind::Rol;
        const songgen::Tune tune = LongNotes();
        LoadOutcome out = Load(kind, rol ? songgen::MakeRol(tune) : songgen::MakeMus(tune, "long"),
                               rol ? songgen::MakeBnk() : songgen::MakeSnd());
        ASSERT_TRUE(out.Loaded) << out.Problem;
        player::Song& song = *out.Loaded;
        const auto total = static_cast<std::size_t>(std::llround(song.Facts().TotalSeconds * player::SampleRate));
        std::vector<std::int16_t> whole(2 * total);
        ASSERT_EQ(song.Render(whole.data(), total), total);
        constexpr std::size_t Window = player::SampleRate * 15 / 100;
        std::vector<std::int16_t> heard(2 * Window);
        for (double at : {5.0, 2.2, 9.3, 13.1, 0.3, 4.1}) {
            SCOPED_TRACE(at);
            ASSERT_TRUE(song.Seek(at, {}));
            ASSERT_EQ(song.Render(heard.data(), Window), Window);
            const double want = Rms(whole, static_cast<std::size_t>(at * player::SampleRate), Window);
            const double got = Rms(heard, 0, Window);
            std::printf("%s %.1f s: %.4f against %.4f\n", rol ? "ROL" : "MUS", at, got, want);
            ASSERT_GT(want, 0.003) << "the song is silent there";
            EXPECT_LT(std::fabs(20 * std::log10(got / want)), 3.0) << got << " against " << want;
        }
    }
}

// A voice muted mid-note falls silent within a millisecond, also a held one, and brought back
// it sounds at once at the level the song gives it there; the other voice plays on as it did.
TEST_F(AdlibSong, MuteSilencesAHeldNoteAtOnceAndBringsItBack) {
    for (const char* chip : {"nuked", "woody"}) {
        SCOPED_TRACE(chip);
        const player::OplEmulator which =
            std::string(chip) == "nuked" ? player::OplEmulator::Nuked : player::OplEmulator::Woody;
        auto load = [&] {
            std::string s = Folder.File("SONG.ROL", Text(RolOfNote(100, {"ORGAN1", "BRASS1"})));
            std::string b = Folder.File("STANDARD.BNK", Text(songgen::MakeBnk()));
            return player::LoadAdlibSong(SongKind::Rol, s, b, {}, {}, which);
        };
        LoadOutcome out = load(), solo = load();
        ASSERT_TRUE(out.Loaded && solo.Loaded) << out.Problem;
        player::Song& song = *out.Loaded;
        EXPECT_EQ(song.MutableChannels(), 9);
        constexpr std::size_t Ms = player::SampleRate / 1000;
        std::vector<std::int16_t> whole(2 * 3000 * Ms), part(2 * 3000 * Ms);
        ASSERT_EQ(song.Render(whole.data(), 3000 * Ms), 3000 * Ms);
        // The second voice alone, for what is left with the first muted.
        solo.Loaded->SetChannelMuted(0, true);
        ASSERT_EQ(solo.Loaded->Render(part.data(), 3000 * Ms), 3000 * Ms);

        ASSERT_TRUE(song.Seek(0, {}));
        std::vector<std::int16_t> heard(2 * 3000 * Ms);
        song.Render(heard.data(), 1000 * Ms);
        song.SetChannelMuted(0, true);
        EXPECT_TRUE(song.ChannelMuted(0));
        song.Render(heard.data() + 2 * 1000 * Ms, 1000 * Ms);
        song.SetChannelMuted(0, false);
        song.Render(heard.data() + 2 * 2000 * Ms, 1000 * Ms);
        const double alone = Rms(part, 1500 * Ms, 20 * Ms), both = Rms(whole, 1500 * Ms, 20 * Ms);
        ASSERT_GT(both, 2 * alone) << "the first voice is not the louder part";
        // Muted: 1 ms on, only the second voice is heard.
        EXPECT_NEAR(Rms(heard, 1001 * Ms, 19 * Ms), Rms(part, 1001 * Ms, 19 * Ms), 0.1 * alone);
        EXPECT_NEAR(Rms(heard, 1500 * Ms, 400 * Ms), Rms(part, 1500 * Ms, 400 * Ms), 0.1 * alone);
        // Back: within a millisecond at the song's own level there.
        EXPECT_NEAR(Rms(heard, 2001 * Ms, 19 * Ms), Rms(whole, 2001 * Ms, 19 * Ms), 0.1 * both);
        // A voice the song does not have changes nothing.
        song.SetChannelMuted(11, true);
        EXPECT_FALSE(song.ChannelMuted(11));
    }
}

// A seek into what was just rendered (what a mute renders again) goes on exactly as the song
// sounded there; a seek anywhere else lands at the song's own level (above).
TEST_F(AdlibSong, SeekBackIntoWhatWasJustRenderedIsExact) {
    LoadOutcome out = Load(SongKind::Mus, songgen::MakeMus(LongNotes(), "long"), songgen::MakeSnd());
    ASSERT_TRUE(out.Loaded) << out.Problem;
    player::Song& song = *out.Loaded;
    constexpr std::size_t Frames = 6 * player::SampleRate;
    std::vector<std::int16_t> whole(2 * Frames), again(2 * Frames);
    ASSERT_EQ(song.Render(whole.data(), Frames), Frames);
    ASSERT_TRUE(song.Seek(0, {}));
    song.Render(again.data(), 4 * player::SampleRate);
    const std::uint64_t back = 4 * player::SampleRate - player::SampleRate * 3 / 4 + 123;
    ASSERT_TRUE(song.Seek(static_cast<double>(back) / player::SampleRate, {}));
    player::SongPosition p;
    song.Position(p);
    ASSERT_EQ(p.Frame, back);
    song.Render(again.data() + 2 * back, Frames - back);
    EXPECT_TRUE(std::equal(whole.begin() + 2 * static_cast<long>(back), whole.end(),
                           again.begin() + 2 * static_cast<long>(back)));
}

// The voices as the page shows them: the instrument by the bank's name (ROL) or timbre
// number and name (MUS), the note while it is held, its level, and 9 voices.
TEST_F(AdlibSong, VoicesTellInstrumentNoteAndLevel) {
    for (SongKind kind : {SongKind::Rol, SongKind::Mus}) {
        SCOPED_TRACE(kind == SongKind::Rol ? "ROL" : "MUS");
        bool rol = kind == SongKind::Rol;
        songgen::Tune tune;
        tune.Instrument = 0;  // BRASS1; the bass is BASS1
        tune.Melody = {{64, 10}, {0, 10}};
        tune.Bass = {{40, 20}};
        tune.StepCount = 20;
        LoadOutcome out = Load(kind, rol ? songgen::MakeRol(tune) : songgen::MakeMus(tune, "v"),
                               rol ? songgen::MakeBnk() : songgen::MakeSnd());
        ASSERT_TRUE(out.Loaded) << out.Problem;
        player::Song& song = *out.Loaded;
        const player::SongFacts facts = song.Facts();
        EXPECT_EQ(facts.Chip, "Nuked OPL3");
        EXPECT_EQ(facts.Channels, 9);
        std::vector<std::int16_t> pcm(2 * 4800);
        song.Render(pcm.data(), 4800);  // 0.1 s: the melody's note held
        player::SongPosition p;
        song.Position(p);
        ASSERT_EQ(p.Voices.size(), 9u);
        auto name = [&](int v) {
            int i = p.Voices[static_cast<std::size_t>(v)].Instrument;
            return i >= 0 && i < static_cast<int>(facts.Instruments.size())
                       ? facts.Instruments[static_cast<std::size_t>(i)]
                       : "?";
        };
        EXPECT_EQ(name(0), rol ? "BRASS1" : "0 BRASS1");
        EXPECT_EQ(name(1), rol ? "BASS1" : "4 BASS1");
        EXPECT_EQ(p.Voices[0].Note, 64);
        EXPECT_EQ(p.Voices[1].Note, 40);
        EXPECT_GT(p.Voices[0].Level, 0.3f);
        EXPECT_EQ(p.Voices[5].Note, -1);
        EXPECT_LT(p.Voices[5].Level, 0.01f);
        song.SetChannelMuted(0, true);
        song.Render(pcm.data(), 48);
        song.Position(p);
        EXPECT_LT(p.Voices[0].Level, 0.01f) << "muted: the chip's level is the lowest";
        song.SetChannelMuted(0, false);
        ASSERT_TRUE(song.Seek(3.0, {}));  // the melody's rest
        song.Position(p);
        EXPECT_EQ(p.Voices[0].Note, -1);
        EXPECT_EQ(p.Voices[1].Note, 40);
    }
}

// A ROL in the percussion mode has eleven voices to mute, the last the hi-hat; a voice
// beyond them changes nothing.
TEST_F(AdlibSong, PercussionSongsHaveElevenVoices) {
    Bytes song = Rol();
    song[53] = 0;  // percussive: two more voice sections follow
    for (int v = 0; v < 2; ++v)
        for (int section = 0; section < 4; ++section) song.insert(song.end(), 17, 0);
    ASSERT_TRUE(player::RolIsWhole(song));
    LoadOutcome out = Load(SongKind::Rol, song, songgen::MakeBnk());
    ASSERT_TRUE(out.Loaded) << out.Problem;
    player::Song& s = *out.Loaded;
    EXPECT_EQ(s.MutableChannels(), 11);
    EXPECT_EQ(s.Facts().Channels, 11);
    s.SetChannelMuted(10, true);
    EXPECT_TRUE(s.ChannelMuted(10));
    s.SetChannelMuted(11, true);
    EXPECT_FALSE(s.ChannelMuted(11));
    std::vector<std::int16_t> pcm(2 * 4800);
    EXPECT_EQ(s.Render(pcm.data(), 4800), 4800u);
    player::SongPosition p;
    s.Position(p);
    EXPECT_EQ(p.Voices.size(), 11u);
}

// Looping: at its end the song starts again and never ends; off, it ends.
TEST_F(AdlibSong, LoopingStartsAgainAtTheEnd) {
    LoadOutcome out = Load(SongKind::Rol, Rol(), songgen::MakeBnk());
    ASSERT_TRUE(out.Loaded);
    player::Song& song = *out.Loaded;
    const auto total = static_cast<std::uint64_t>(std::llround(song.Facts().TotalSeconds * player::SampleRate));
    song.SetLooping(true);
    std::vector<std::int16_t> pcm(2 * 4800);
    std::uint64_t frames = 0;
    while (frames < 2 * total + 4800) frames += song.Render(pcm.data(), 4800);
    EXPECT_FALSE(song.Ended());
    player::SongPosition p;
    song.Position(p);
    EXPECT_LT(p.Frame, total);
    EXPECT_EQ(p.Frame, frames % total);
    song.SetLooping(false);
    EXPECT_EQ(RenderAll(song), total - frames % total);
}

TEST(RolCheck, WholeSongsPassAndEveryCutFails) {
    for (const Bytes& song : {Rol(), RolOfNote(7200, {"A", "B", "C"})}) {
        EXPECT_TRUE(player::RolIsWhole(song));
        for (std::size_t n = 0; n < song.size(); ++n)
            if (player::RolIsWhole(Bytes(song.begin(), song.begin() + static_cast<long>(n))))
                ADD_FAILURE() << "cut to " << n << " of " << song.size() << " bytes passes";
    }
    Bytes wrongVersion = Rol();
    wrongVersion[2] = 3;
    EXPECT_FALSE(player::RolIsWhole(wrongVersion));
}

TEST(MusCheck, WalksTheCommandsAndListsThePrograms) {
    songgen::Tune tune = songgen::MakeTune(1);
    player::MusWalk walk = player::WalkMus(Mus());
    EXPECT_TRUE(walk.Whole);
    EXPECT_EQ(walk.Programs, (std::vector<unsigned>{static_cast<unsigned>(tune.Instrument),
                                                    static_cast<unsigned>(songgen::BassInstrument())}));
    const Bytes song = Mus();
    for (std::size_t n = 0; n < song.size(); ++n)
        if (player::WalkMus(Bytes(song.begin(), song.begin() + static_cast<long>(n))).Whole)
            ADD_FAILURE() << "cut to " << n << " bytes passes";
    // The data may end with a command instead of the stop byte.
    Bytes noStop = song;
    noStop.resize(noStop.size() - 2);
    PutU32(noStop, MusDataSize, static_cast<std::uint32_t>(noStop.size() - MusData));
    EXPECT_TRUE(player::WalkMus(noStop).Whole);
}

TEST(BankLists, MissingInstrumentsAndTimbres) {
    struct Case {
        std::vector<std::string> Used, Bank, Missing;
    } cases[] = {
        {{"PIANO1", "BASS1"}, {"BASS1", "PIANO1"}, {}},
        {{"piano1", "Ghost"}, {"PIANO1"}, {"Ghost"}},
        {{"GHOST", "ghost", "GHOST", "OTHER"}, {}, {"GHOST", "OTHER"}},
        {{"", "PIANO1"}, {}, {"PIANO1"}},
    };
    for (const Case& c : cases) EXPECT_EQ(player::MissingInstruments(c.Used, c.Bank), c.Missing);

    const std::vector<std::string> timbres = {"PIANO1", "[N/A] GHOST", "BASS1"};
    EXPECT_EQ(player::MissingTimbres({0, 2}, timbres), std::vector<unsigned>{});
    EXPECT_EQ(player::MissingTimbres({3, 1, 0, 3, 200}, timbres), (std::vector<unsigned>{3, 1, 200}));
}

// Under a memory limit a large song's allocations fail: the box says so, the player lives.
TEST_F(AdlibSong, AllocationFailureIsTheLoadProblem) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's allocator aborts instead of failing an allocation";
#else
    // A MUS of 40 MB: channel pressure, a zero delay, again and again, then the stop byte.
    Bytes song = Mus();
    song.resize(MusData);
    song.push_back(0);
    for (int i = 0; i < 13'000'000; ++i) song.insert(song.end(), {0xD0, 0x00, 0x00});
    song.push_back(0xFC);
    PutU32(song, MusDataSize, static_cast<std::uint32_t>(song.size() - MusData));
    ASSERT_TRUE(player::WalkMus(song).Whole);
    std::string path = Folder.File("BIG.MUS", Text(song));
    std::string bank = Folder.File("BIG.SND", Text(songgen::MakeSnd()));
    song = {};
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Room for what the process holds now and a little more, not for the song.
        rlimit limit{};
        FILE* statm = std::fopen("/proc/self/statm", "r");
        unsigned long pages = 0;
        if (!statm || std::fscanf(statm, "%lu", &pages) != 1) _exit(3);
        limit.rlim_cur = limit.rlim_max = pages * static_cast<unsigned long>(sysconf(_SC_PAGESIZE)) + (16ul << 20);
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(4);
        LoadOutcome out = player::LoadAdlibSong(SongKind::Mus, path, bank, {});
        _exit(out.Problem == "The song does not load: there is not enough memory for it." ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
#endif
}

// The inputs the fuzzers found, each stopped by a check now: replayed through the load.
TEST_F(AdlibSong, FuzzFindingsEndWithTheirBox) {
    const std::string corpus = std::string(QUIRNET_SOURCE_DIR) + "/tests/data/damaged";
    int replayed = 0;
    for (const char* kind : {"rol", "mus"}) {
        std::string dir = corpus + "/" + kind;
        DIR* d = opendir(dir.c_str());
        ASSERT_NE(d, nullptr) << "the findings are missing: " << dir;
        std::vector<std::string> names;
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(d);
        for (const std::string& name : names) {
            SCOPED_TRACE(std::string(kind) + "/" + name);
            FILE* f = std::fopen((dir + "/" + name).c_str(), "rb");
            ASSERT_TRUE(f);
            Bytes in;
            for (int c; (c = std::fgetc(f)) != EOF;) in.push_back(static_cast<std::uint8_t>(c));
            std::fclose(f);
            // As the fuzz targets read it: a 16-bit song size, the song, its bank.
            ASSERT_GE(in.size(), 2u);
            std::size_t songSize = in[0] | (in[1] << 8);
            ASSERT_LE(songSize, in.size() - 2);
            Bytes song(in.begin() + 2, in.begin() + 2 + static_cast<long>(songSize));
            Bytes bank(in.begin() + 2 + static_cast<long>(songSize), in.end());
            bool rol = std::string(kind) == "rol";
            LoadOutcome out = Load(rol ? SongKind::Rol : SongKind::Mus, song, bank);
            EXPECT_NE(out.Problem, "");
            EXPECT_FALSE(out.Loaded);
            ++replayed;
        }
    }
    EXPECT_GT(replayed, 0) << "the findings are missing: nothing in " << corpus;
}

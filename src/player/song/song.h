// A song, whatever its kind: rendered as 16-bit stereo PCM at SampleRate, played once to its
// end. The AdLib song (ROL, MUS through libadplug on one Nuked OPL3 chip) and the module song
// (libopenmpt, its sub-songs in a row) each implement it in a file of their own; the play
// loop and the screens know only this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "player/song/module_data.h"

namespace player {

constexpr int SampleRate = 48000;

enum class SongKind { Rol, Mus, Mod };

// The OPL emulators an AdLib song can play on (QUIRNET_OPL).
enum class OplEmulator { Nuked, Woody, Ken, Satoh };

// What stays the same while the song plays.
struct SongFacts {
    std::string Title, Format;
    int Channels = 0;
    int Orders = 0;
    double TotalSeconds = 0;               // 0: the length is not known
    std::string Chip;                      // AdLib songs: the OPL emulator they play on
    std::vector<std::string> Instruments;  // AdLib songs: what VoiceNow::Instrument indexes
};

// One voice of an AdLib song as it sounds at a position.
struct VoiceNow {
    int Instrument = -1;  // in SongFacts::Instruments; -1: none known
    int Note = -1;        // MIDI note number (60: middle C) while keyed on, else -1
    float Level = 0;      // 0 .. 1, from the chip's own state
};

// Where the song is, as a screen shows it. The play loop takes one after each chunk it
// renders and keeps it with the chunk, so that what is shown is what is heard.
struct SongPosition {
    std::uint64_t Frame = 0;  // frames from the start of the song
    double Seconds = 0;
    int Order = 0, Pattern = 0, Row = 0, Rows = 0;  // modules only
    std::vector<float> Levels;                      // per channel, 0 .. 1; modules only
    std::vector<VoiceNow> Voices;                   // AdLib songs only
};

// Asked now and then during long work (a load stepping through a song, a seek); true breaks
// the work off (Esc or Ctrl-C arrived).
using StopAsked = std::function<bool()>;

class Song {
public:
    virtual ~Song() = default;
    virtual SongKind Kind() const = 0;
    // Writes up to frames stereo frames into out; fewer, down to 0, once the song has ended.
    // Bounded work for every call, whatever the song holds.
    virtual std::size_t Render(std::int16_t* out, std::size_t frames) = 0;
    virtual bool Ended() const = 0;
    virtual SongFacts Facts() const = 0;
    virtual void Position(SongPosition& position) const = 0;
    // Moves to seconds from the start, clamped to the song; what plays next is the song
    // from there. False when stop broke the seek off or the song cannot move; the song is
    // then still playable from some position Position tells.
    virtual bool Seek(double seconds, const StopAsked& stop) = 0;
    // What a module shows besides its position: one pattern's cells (formatted once, when
    // it begins to play) and its names and message. Songs without patterns have none.
    virtual PatternText FormatPatternOf(int /*pattern*/, int /*firstChannel*/, int /*columns*/) const { return {}; }
    virtual ModuleTexts TextsOf() const { return {}; }
    // The channels a listener can mute (a module's channels, an AdLib song's voices); 0: none.
    virtual int MutableChannels() const { return 0; }
    // Mutes or brings back one channel (from 0); what renders next follows at once.
    virtual void SetChannelMuted(int /*channel*/, bool /*muted*/) {}
    virtual bool ChannelMuted(int /*channel*/) const { return false; }
    // Looping on: at its end the song starts again (a module at its restart position) and
    // never ends by itself.
    virtual void SetLooping(bool /*looping*/) {}
};

// What a load gives: the song, or an empty Loaded and the Problem (for the box). Warning is
// a problem that does not stop the song (instruments the bank lacks). Stopped: stop broke
// the load off (no Problem then).
struct LoadOutcome {
    std::unique_ptr<Song> Loaded;
    std::string Problem;
    std::string Warning;
    bool Stopped = false;
};

// songPath: the song's host path; bankPath: the bank's (STANDARD.BNK of the song's folder
// for a ROL, play.exe's second argument for a MUS), empty when none was found; then a MUS's
// box names the bank and the folder that bankSought (the word it was looked for by) gives.
// chip: the emulator it plays on.
LoadOutcome LoadAdlibSong(SongKind kind, const std::string& songPath, const std::string& bankPath,
                          const StopAsked& stop, const std::string& bankSought = {},
                          OplEmulator chip = OplEmulator::Nuked);
LoadOutcome LoadModuleSong(const std::string& songPath);

// Float samples of full scale ±1 to 16-bit PCM, rounded to nearest and clipped.
void ToPcm16(const float* in, std::int16_t* out, std::size_t samples);

}  // namespace player

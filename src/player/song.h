// A song loaded through its library, rendered as 16-bit stereo PCM at SampleRate:
// ROL and MUS through libadplug on one Nuked OPL3 chip, modules through libopenmpt with
// all their sub-songs in a row. Each plays once, to its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "player/song_files.h"

class CPlayer;
class Copl;
struct openmpt_module;

namespace player {

constexpr int SampleRate = 48000;

enum class SongKind { Rol, Mus, Mod };

struct Song {
    SongKind Kind = SongKind::Mod;
    Copl* Opl = nullptr;
    CPlayer* Adlib = nullptr;
    openmpt_module* Module = nullptr;
    double TickFramesLeft = 0;  // AdLib: frames until the next tick of the song
    std::uint64_t FramesDone = 0;
    std::uint64_t LengthFrames = 0;  // AdLib: the song's length; modules end by themselves
    bool Ended = false;
    std::vector<float> Mixed;  // modules: the library's float output before it becomes PCM
};

// Frames a module renders at a time into Song::Mixed (small enough to stay in cache).
constexpr std::size_t ModuleChunk = 1024;

// What a load gives: an empty Problem when the song plays. Warning is a problem that does
// not stop it (instruments that the bank lacks).
struct LoadOutcome {
    std::string Problem;
    std::string Warning;
};

// songPath: the song's host path; bankPath: the bank's (STANDARD.BNK of the song's folder
// for a ROL, play.exe's second argument for a MUS). The song is closed again on a Problem.
LoadOutcome LoadAdlibSong(Song& song, SongKind kind, const std::string& songPath, const std::string& bankPath);
LoadOutcome LoadModule(Song& song, const std::string& songPath);
void CloseSong(Song& song);

// Float samples of full scale ±1 to 16-bit PCM, rounded to nearest and clipped.
void ToPcm16(const float* in, std::int16_t* out, std::size_t samples);

// Fills out with up to frames stereo frames; fewer (down to 0) once the song has ended.
std::size_t RenderFrames(Song& song, std::int16_t* out, std::size_t frames);

// What the now-playing screen shows of a module.
struct ModuleFacts {
    std::string Title, Format;
    int Channels = 0;
    int Orders = 0;
    double TotalSeconds = 0;
};
struct ModulePosition {
    int Order = 0, Pattern = 0, Row = 0, Rows = 0;
    double Seconds = 0;
    std::vector<float> Levels;  // per channel, 0 .. 1
};
ModuleFacts FactsOf(const Song& song);
void PositionOf(const Song& song, ModulePosition& position);

// The song's length in seconds as its library reckons it.
double LengthSeconds(const Song& song);

}  // namespace player

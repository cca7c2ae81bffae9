// The AdLib song: ROL and MUS through libadplug on one Nuked OPL3 chip.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <adplug/mus.h>
#include <adplug/nemuopl.h>
#include <strings.h>
// rol.h compares instrument names with the DOS library's name for strcasecmp.
#define stricmp strcasecmp
#include <adplug/rol.h>
#undef stricmp

#include "dosnames/dos_folder.h"
#include "player/banks.h"
#include "player/song.h"
#include "player/song_files.h"

namespace player {

namespace {

std::string Joined(const std::vector<std::string>& names) {
    std::string s;
    for (const std::string& n : names) s += (s.empty() ? "" : ", ") + n;
    return s;
}

// libadplug reads on past the end of a cut ROL file as if zeros followed and plays what it
// made of them, so the voices' sections are walked here first: all must be in the file.
bool RolIsWhole(const Bytes& b) {
    auto u16 = [&](std::size_t at) { return static_cast<unsigned>(b[at] | (b[at + 1] << 8)); };
    if (b.size() < 203 || u16(0) != 0 || u16(2) != 4) return false;
    int voices = b[53] == 1 ? 9 : 11;
    std::size_t at = 203 + 6ul * u16(201);
    for (int v = 0; v < voices; ++v) {
        at += 15;
        if (at + 2 > b.size()) return false;
        long last = static_cast<std::int16_t>(u16(at)), time = 0;
        at += 2;
        while (time < last) {
            if (at + 4 > b.size()) return false;
            long duration = static_cast<std::int16_t>(u16(at + 2));
            if (duration <= 0) return false;
            time += duration;
            at += 4;
        }
        for (std::size_t eventSize : {14u, 6u, 6u}) {
            at += 15;
            if (at + 2 > b.size()) return false;
            at += 2 + eventSize * u16(at);
            if (at > b.size()) return false;
        }
    }
    return true;
}

class AdlibSong final : public Song {
public:
    ~AdlibSong() override {
        delete Adlib;
        delete Opl;
    }
    SongKind Kind() const override { return SongKindOf; }
    std::size_t Render(std::int16_t* out, std::size_t frames) override;
    bool Ended() const override { return Finished; }
    SongFacts Facts() const override {
        SongFacts f;
        f.Format = SongKindOf == SongKind::Rol ? "ROL" : "MUS";
        f.Channels = 9;
        f.TotalSeconds = static_cast<double>(LengthFrames) / SampleRate;
        return f;
    }
    void Position(SongPosition& p) const override {
        p.Frame = FramesDone;
        p.Seconds = static_cast<double>(FramesDone) / SampleRate;
    }
    bool Seek(double, const StopAsked&) override { return false; }

    SongKind SongKindOf = SongKind::Rol;
    Copl* Opl = nullptr;
    CPlayer* Adlib = nullptr;
    double TickFramesLeft = 0;  // frames until the next tick of the song
    std::uint64_t FramesDone = 0;
    std::uint64_t LengthFrames = 0;
    bool Finished = false;
};

}  // namespace

LoadOutcome LoadAdlibSong(SongKind kind, const std::string& songPath, const std::string& bankPath, const StopAsked&) {
    LoadOutcome out;
    FileRead s = ReadWhole(songPath);
    if (s.Problem != FileProblem::None) {
        out.Problem = FileReadProblem(s, "The song");
        return out;
    }
    bool rol = kind == SongKind::Rol;
    const std::string loadProblem = "The song does not load: it is damaged or not a " + std::string(rol ? "ROL" : "MUS") + " song.";
    if (rol && !RolIsWhole(s.Data)) {
        out.Problem = loadProblem;
        return out;
    }
    std::string bankName = rol ? "STANDARD.BNK" : "The timbre bank " + DosNameOf(bankPath);
    if (bankPath.empty()) {
        out.Problem = rol ? "The instrument bank STANDARD.BNK is not in the song's folder."
                          : "The timbre bank cannot be found.";
        return out;
    }
    FileRead b = ReadWhole(bankPath);
    if (b.Problem != FileProblem::None) {
        out.Problem = FileReadProblem(b, rol ? "The instrument bank STANDARD.BNK" : bankName);
        return out;
    }
    if (rol ? !IsBnk(b.Data) : !IsSnd(b.Data)) {
        out.Problem = rol ? "STANDARD.BNK is not an instrument bank." : bankName + " is not a timbre bank.";
        return out;
    }

    auto loaded = std::make_unique<AdlibSong>();
    AdlibSong& song = *loaded;
    song.SongKindOf = kind;
    song.Opl = new CNemuopl(SampleRate);
    song.Adlib = rol ? static_cast<CPlayer*>(new CrolPlayer(song.Opl)) : new CmusPlayer(song.Opl);
    FolderProvider files(tools::FolderOf(songPath));
    if (!rol) files.UseBankFor({"SND", "TIM"}, bankPath);
    // The song is named to the library by its own host name, so that its loader (which
    // looks at the extension) and the provider both find it.
    if (!song.Adlib->load(songPath, files)) {
        out.Problem = loadProblem;
        return out;
    }
    if (rol) {
        std::vector<std::string> used;
        for (unsigned i = 0; i < song.Adlib->getinstruments(); ++i) used.push_back(song.Adlib->getinstrument(i));
        std::vector<std::string> missing = MissingInstruments(used, BnkNames(b.Data));
        if (!missing.empty() && missing.size() == used.size()) {
            out.Problem = "STANDARD.BNK holds none of the song's instruments: " + Joined(missing) + ".";
            return out;
        }
        if (!missing.empty())
            out.Warning = "STANDARD.BNK lacks " + std::string(missing.size() == 1 ? "the instrument " : "these instruments: ") +
                          Joined(missing) + ". The song plays without them.";
    }
    // songlength() plays the song through on a silent chip and rewinds it.
    unsigned long ms = song.Adlib->songlength();
    song.LengthFrames = static_cast<std::uint64_t>(ms) * SampleRate / 1000;
    song.Adlib->rewind(0);
    song.Opl->init();
    song.Adlib->rewind(0);
    song.TickFramesLeft = 0;
    if (song.LengthFrames == 0) {
        out.Problem = "The song holds no music.";
        return out;
    }
    out.Loaded = std::move(loaded);
    return out;
}

std::size_t AdlibSong::Render(std::int16_t* out, std::size_t frames) {
    if (Finished) return 0;
    std::size_t done = 0;
    while (done < frames) {
        if (FramesDone >= LengthFrames) {
            Finished = true;
            break;
        }
        if (TickFramesLeft < 1) {
            if (!Adlib->update()) {
                Finished = true;
                break;
            }
            TickFramesLeft += SampleRate / static_cast<double>(Adlib->getrefresh());
        }
        std::uint64_t left = LengthFrames - FramesDone;
        std::size_t n = std::min<std::size_t>({frames - done, static_cast<std::size_t>(TickFramesLeft),
                                              static_cast<std::size_t>(left)});
        Opl->update(out + 2 * done, static_cast<int>(n));
        done += n;
        FramesDone += n;
        TickFramesLeft -= static_cast<double>(n);
    }
    return done;
}


}  // namespace player

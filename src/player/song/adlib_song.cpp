// The AdLib song: ROL and MUS through libadplug on one Nuked OPL3 chip. Each song is checked
// before the library parses it, and its length is stepped out by its own events (see
// adlib_stepping.h), which a seek uses too.
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <stdexcept>

#include <adplug/mus.h>
#include <adplug/nemuopl.h>
#include <strings.h>
// rol.h compares instrument names with the DOS library's name for strcasecmp.
#define stricmp strcasecmp
#include <adplug/rol.h>
#undef stricmp

#include "dosnames/dos_folder.h"
#include "dosnames/dosname.h"
#include "player/song/adlib_stepping.h"
#include "player/song/banks.h"
#include "player/song/mus_check.h"
#include "player/song/rol_check.h"
#include "player/song/song.h"
#include "player/song/song_files.h"

namespace player {

namespace {

// Frames handed to the chip at a time.
constexpr std::size_t ChipChunk = 4096;

class AdlibSong final : public Song {
public:
    explicit AdlibSong(SongKind kind) : Which(kind), Chip(SampleRate), Front(Chip) {
        if (kind == SongKind::Rol) Player = std::make_unique<CrolPlayer>(&Front);
        else Player = std::make_unique<CmusPlayer>(&Front);
    }

    SongKind Kind() const override { return Which; }
    bool Ended() const override { return Done; }
    SongFacts Facts() const override { return Known; }
    void Position(SongPosition& p) const override {
        p.Frame = FramesDone;
        p.Seconds = static_cast<double>(FramesDone) / SampleRate;
    }

    std::size_t Render(std::int16_t* out, std::size_t frames) override {
        std::size_t done = 0;
        while (done < frames && !Done) {
            if (FramesDone >= LengthFrames) {
                Done = true;
                break;
            }
            if (Clock.NextTick < static_cast<double>(FramesDone) + 1) {
                StepEnd end;
                if (!TakeTick(*Player, Clock, end)) Done = true;
                continue;
            }
            // Each tick lasts at least 4.8 frames (RefreshIsSane), so every pass makes some.
            auto dueIn = static_cast<std::uint64_t>(Clock.NextTick - static_cast<double>(FramesDone));
            std::size_t n = std::min<std::uint64_t>({frames - done, dueIn, LengthFrames - FramesDone, ChipChunk});
            Chip.update(out + 2 * done, static_cast<int>(n));
            done += n;
            FramesDone += n;
        }
        return done;
    }

    bool Seek(double seconds, const StopAsked& stop) override {
        double frames = std::isfinite(seconds) ? seconds * SampleRate : 0;
        auto target = static_cast<std::uint64_t>(std::clamp(frames, 0.0, static_cast<double>(LengthFrames)));
        // From the start again, the registers kept on the real chip but nothing rendered.
        Front.Muted = false;
        Player->rewind(0);
        Clock = {};
        Done = false;
        StepEnd end = StepSong(*Player, Clock, static_cast<double>(target) + 1, stop);
        if (end == StepEnd::Reached) {
            FramesDone = target;
            return true;
        }
        FramesDone = end == StepEnd::SongEnded ? LengthFrames
                                               : std::min(LengthFrames, static_cast<std::uint64_t>(Clock.NextTick));
        if (end != StepEnd::Stopped) Done = true;
        return end != StepEnd::Stopped && end != StepEnd::BadRate;
    }

    // The song's length by its events, stepped on the muted chip; then back at its start.
    StepEnd MeasureLength(const StopAsked& stop) {
        Front.Muted = true;
        Player->rewind(0);
        Clock = {};
        StepEnd end = StepSong(*Player, Clock, INFINITY, stop);
        constexpr double MaxFrames = MaxSongSeconds * SampleRate;
        LengthFrames = static_cast<std::uint64_t>(std::min(Clock.NextTick, MaxFrames));
        Front.Muted = false;
        Player->rewind(0);
        Clock = {};
        FramesDone = 0;
        Known.Title = Player->gettitle();
        Known.Format = Player->gettype();
        Known.TotalSeconds = static_cast<double>(LengthFrames) / SampleRate;
        return end;
    }

    SongKind Which;
    CNemuopl Chip;
    ForwardingOpl Front;
    std::unique_ptr<CPlayer> Player;
    SongClock Clock;
    std::uint64_t LengthFrames = 0, FramesDone = 0;
    bool Done = false;
    SongFacts Known;
};

std::string Joined(const std::vector<std::string>& names) {
    std::string s;
    for (const std::string& n : names) s += (s.empty() ? "" : ", ") + n;
    return s;
}

// The note added when most of a song's instruments are missing: it will sound nearly silent.
std::string FewNote(std::size_t missing, std::size_t used, const char* what) {
    if (2 * (used - missing) >= used) return {};
    return " Only " + std::to_string(used - missing) + " of its " + std::to_string(used) + " " + what +
           (used - missing == 1 ? " is" : " are") + " there: the song sounds nearly silent.";
}

// What the bank lacks of the song's instruments (ROL) or timbres (MUS): a Problem when it
// holds none of them, else a Warning, or nothing.
void BankCheck(LoadOutcome& out, AdlibSong& song, const Bytes& bank, const std::string& bankName,
               const std::vector<unsigned>& programs) {
    CPlayer& p = *song.Player;
    if (song.Which == SongKind::Rol) {
        std::vector<std::string> used;
        for (unsigned i = 0; i < p.getinstruments(); ++i) used.push_back(p.getinstrument(i));
        std::vector<std::string> missing = MissingInstruments(used, BnkNames(bank));
        std::size_t distinct = MissingInstruments(used, {}).size();
        if (missing.empty()) return;
        if (missing.size() == distinct) {
            out.Problem = bankName + " holds none of the song's instruments: " + Joined(missing) + ".";
            return;
        }
        out.Warning = bankName + " lacks " +
                      (missing.size() == 1 ? "the instrument " : "these instruments: ") + Joined(missing) +
                      ". The song plays without " + (missing.size() == 1 ? "it." : "them.") +
                      FewNote(missing.size(), distinct, "instruments");
        return;
    }
    std::vector<std::string> timbres;
    for (unsigned i = 0; i < p.getinstruments(); ++i) timbres.push_back(p.getinstrument(i));
    std::vector<unsigned> missing = MissingTimbres(programs, timbres);
    if (missing.empty()) return;
    std::vector<std::string> numbers;
    for (unsigned m : missing) numbers.push_back(std::to_string(m));
    if (missing.size() == programs.size()) {
        out.Problem = bankName + " holds none of the song's timbres: " + Joined(numbers) + ".";
        return;
    }
    out.Warning = bankName + " lacks " + (missing.size() == 1 ? "the timbre " : "these timbres: ") +
                  Joined(numbers) + ". The song plays without " + (missing.size() == 1 ? "it." : "them.") +
                  FewNote(missing.size(), programs.size(), "timbres");
}

}  // namespace

LoadOutcome LoadAdlibSong(SongKind kind, const std::string& songPath, const std::string& bankPath,
                          const StopAsked& stop, const std::string& bankSought) {
    LoadOutcome out;
    bool rol = kind == SongKind::Rol;
    const std::string damaged =
        "The song does not load: it is damaged or not a " + std::string(rol ? "ROL" : "MUS") + " song.";
    if (kind == SongKind::Mod) {
        out.Problem = damaged;
        return out;
    }
    try {
        FileRead s = ReadWhole(songPath);
        if (s.Problem != FileProblem::None) {
            out.Problem = ProblemOfFile(s, "The song", "a song");
            return out;
        }
        MusWalk walk;
        if (rol ? !RolIsWhole(s.Data) : !(walk = WalkMus(s.Data)).Whole) {
            out.Problem = damaged;
            return out;
        }
        std::string bankName = rol ? "STANDARD.BNK" : "The timbre bank " + DosNameOf(bankPath);
        if (bankPath.empty()) {
            if (rol)
                out.Problem = "The instrument bank STANDARD.BNK is not in the song's folder " +
                              FolderDosName(songPath) + ".";
            else if (bankSought.empty())
                out.Problem = "The timbre bank cannot be found.";
            else
                out.Problem = "The timbre bank " + dosname::Upper(tools::LastPart(bankSought)) +
                              " is not in the folder " + FolderDosName(bankSought) + ".";
            return out;
        }
        FileRead b = ReadWhole(bankPath);
        if (b.Problem != FileProblem::None) {
            out.Problem = ProblemOfFile(b, rol ? "The instrument bank STANDARD.BNK" : bankName,
                                        "a bank");
            return out;
        }
        if (rol ? !IsBnk(b.Data) : !IsSnd(b.Data)) {
            out.Problem = rol ? "STANDARD.BNK is not an instrument bank." : bankName + " is not a timbre bank.";
            return out;
        }

        auto song = std::make_unique<AdlibSong>(kind);
        FolderProvider files(tools::FolderOf(songPath));
        if (!rol) files.UseBankFor({"SND", "TIM"}, bankPath);
        // The song is named to the library by its own host name, so that its loader (which
        // looks at the extension) and the provider both find it.
        song->Front.Muted = true;
        if (!song->Player->load(songPath, files)) {
            out.Problem = damaged;
            return out;
        }
        BankCheck(out, *song, b.Data, rol ? bankName : DosNameOf(bankPath), walk.Programs);
        if (!out.Problem.empty()) {
            out.Warning.clear();
            return out;
        }
        switch (song->MeasureLength(stop)) {
            case StepEnd::Stopped:
                out.Stopped = true;
                out.Warning.clear();
                return out;
            case StepEnd::BadRate:
                out.Problem = damaged;
                out.Warning.clear();
                return out;
            default: break;
        }
        if (song->LengthFrames == 0) {
            out.Problem = "The song holds no music.";
            out.Warning.clear();
            return out;
        }
        out.Loaded = std::move(song);
    } catch (const std::bad_alloc&) {
        out = {};
        out.Problem = "The song does not load: there is not enough memory for it.";
    } catch (const std::exception&) {
        // What the library throws on its own (a vector asked for more than it can hold).
        out = {};
        out.Problem = damaged;
    }
    return out;
}

}  // namespace player

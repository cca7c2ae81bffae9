// Loading a ROL or MUS song: the song and its bank are read and checked before libadplug
// parses either, then the song's length is stepped out. What differs between the two kinds
// is one row of AdlibKinds.
#include <memory>
#include <new>
#include <stdexcept>

#include <adplug/mus.h>
#include <strings.h>
// rol.h compares instrument names with the DOS library's name for strcasecmp.
#define stricmp strcasecmp
#include <adplug/rol.h>
#undef stricmp

#include "dosnames/dos_folder.h"
#include "dosnames/dosname.h"
#include "player/song/adlib_files.h"
#include "player/song/adlib_song.h"
#include "player/song/banks.h"
#include "player/song/mus_check.h"
#include "player/song/rol_check.h"
#include "player/song/song_files.h"

namespace player {

namespace {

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

// What the bank lacks: a Problem when it holds none of what the song uses, else a Warning.
// what is "instrument" or "timbre".
void NameWhatLacks(LoadOutcome& out, const std::string& bankName, const std::vector<std::string>& missing,
                   std::size_t used, const char* what) {
    if (missing.empty()) return;
    if (missing.size() == used) {
        out.Problem = bankName + " holds none of the song's " + what + "s: " + Joined(missing) + ".";
        return;
    }
    const bool one = missing.size() == 1;
    out.Warning = bankName + " lacks " +
                  (one ? "the " + std::string(what) + " " : "these " + std::string(what) + "s: ") + Joined(missing) +
                  ". The song plays without " + (one ? "it." : "them.") +
                  FewNote(missing.size(), used, (std::string(what) + "s").c_str());
}

void RolLacks(LoadOutcome& out, CPlayer& p, const Bytes& bank, const std::string& bankName,
              const std::vector<unsigned>&) {
    std::vector<std::string> used;
    for (unsigned i = 0; i < p.getinstruments(); ++i) used.push_back(p.getinstrument(i));
    NameWhatLacks(out, bankName, MissingInstruments(used, BnkNames(bank)), MissingInstruments(used, {}).size(),
                  "instrument");
}

void MusLacks(LoadOutcome& out, CPlayer& p, const Bytes&, const std::string& bankName,
              const std::vector<unsigned>& programs) {
    std::vector<std::string> timbres;
    for (unsigned i = 0; i < p.getinstruments(); ++i) timbres.push_back(p.getinstrument(i));
    std::vector<std::string> numbers;
    for (unsigned m : MissingTimbres(programs, timbres)) numbers.push_back(std::to_string(m));
    NameWhatLacks(out, bankName, numbers, programs.size(), "timbre");
}

// What the voices page names: the song's instruments (ROL), the timbres it asks for (MUS),
// each with its sound as the bank gives it.
void RolInstruments(AdlibSong& song, const Bytes& bank, const std::vector<unsigned>&) {
    for (unsigned i = 0; i < song.Player->getinstruments(); ++i) {
        std::string name = song.Player->getinstrument(i);
        InstrumentSound sound;
        if (!SoundInBnk(bank, name, sound)) continue;
        song.Known.Instruments.push_back(name);
        song.Sounds.push_back(sound);
    }
}

void MusTimbres(AdlibSong& song, const Bytes& bank, const std::vector<unsigned>& programs) {
    for (unsigned n : programs) {
        InstrumentSound sound;
        if (!SoundInSnd(bank, n, sound)) continue;
        song.Known.Instruments.push_back(std::to_string(n) + " " +
                                         (n < song.Player->getinstruments() ? song.Player->getinstrument(n) : ""));
        song.Sounds.push_back(sound);
    }
}

MusWalk WalkRol(const Bytes& song) { return {RolIsWhole(song), {}}; }

std::string NoStandardBnk(const std::string& songPath, const std::string&) {
    return "The instrument bank STANDARD.BNK is not in the song's folder " + FolderDosName(songPath) + ".";
}

std::string NoTimbreBank(const std::string&, const std::string& bankSought) {
    if (bankSought.empty()) return "The timbre bank cannot be found.";
    return "The timbre bank " + dosname::Upper(dosname::LastPart(bankSought)) + " is not in the folder " +
           FolderDosName(bankSought) + ".";
}

struct AdlibKind {
    SongKind Kind;
    const char* Damaged;
    // The song's check; for a MUS also the timbres it asks for.
    MusWalk (*Walk)(const Bytes& song);
    bool (*IsBank)(const Bytes& bank);
    // The bank's name in the box: a ROL's is always STANDARD.BNK, a MUS's its DOS name.
    const char* FixedBankName;
    const char* BankTitle;  // before the name, for a bank that cannot be read
    const char* NotABank;   // after it
    bool NotABankTitled;    // the title before the name there too
    std::string (*NoBank)(const std::string& songPath, const std::string& bankSought);
    // The names the song asks the library for that mean its bank.
    std::vector<std::string> BankExtensions;
    void (*Lacks)(LoadOutcome& out, CPlayer& p, const Bytes& bank, const std::string& bankName,
                  const std::vector<unsigned>& programs);
    void (*Instruments)(AdlibSong& song, const Bytes& bank, const std::vector<unsigned>& programs);
};

const AdlibKind AdlibKinds[] = {
    {SongKind::Rol,
     "The song does not load: it is damaged or not a ROL song.",
     WalkRol,
     IsBnk,
     "STANDARD.BNK",
     "The instrument bank ",
     " is not an instrument bank.",
     false,
     NoStandardBnk,
     {},
     RolLacks,
     RolInstruments},
    {SongKind::Mus,
     "The song does not load: it is damaged or not a MUS song.",
     WalkMus,
     IsSnd,
     nullptr,
     "The timbre bank ",
     " is not a timbre bank.",
     true,
     NoTimbreBank,
     {"SND", "TIM"},
     MusLacks,
     MusTimbres},
};

const AdlibKind* KindRow(SongKind kind) {
    for (const AdlibKind& k : AdlibKinds)
        if (k.Kind == kind) return &k;
    return nullptr;
}

// The checks and the library's load; the song's length is left to the caller.
std::unique_ptr<AdlibSong> CheckedSong(const AdlibKind& k, const std::string& songPath, const std::string& bankPath,
                                       const std::string& bankSought, OplEmulator chip, LoadOutcome& out) {
    FileRead s = ReadWhole(songPath);
    if (s.Problem != FileProblem::None) {
        out.Problem = ProblemOfFile(s, "The song", "a song");
        return nullptr;
    }
    const MusWalk walk = k.Walk(s.Data);
    if (!walk.Whole) {
        out.Problem = k.Damaged;
        return nullptr;
    }
    if (bankPath.empty()) {
        out.Problem = k.NoBank(songPath, bankSought);
        return nullptr;
    }
    const std::string bankName = k.FixedBankName ? k.FixedBankName : DosNameOf(bankPath);
    FileRead b = ReadWhole(bankPath);
    if (b.Problem != FileProblem::None) {
        out.Problem = ProblemOfFile(b, k.BankTitle + bankName, "a bank");
        return nullptr;
    }
    if (!k.IsBank(b.Data)) {
        out.Problem = (k.NotABankTitled ? k.BankTitle : "") + bankName + k.NotABank;
        return nullptr;
    }
    auto song = std::make_unique<AdlibSong>(k.Kind, chip);
    FolderProvider files(dosname::FolderOf(songPath));
    if (!k.BankExtensions.empty()) files.UseBankFor(k.BankExtensions, bankPath);
    // The song is named to the library by its own host name, so that its loader (which
    // looks at the extension) and the provider both find it.
    song->Front.Muted = true;
    if (!song->Player->load(songPath, files)) {
        out.Problem = k.Damaged;
        return nullptr;
    }
    k.Lacks(out, *song->Player, b.Data, bankName, walk.Programs);
    if (!out.Problem.empty()) return nullptr;
    k.Instruments(*song, b.Data, walk.Programs);
    return song;
}

}  // namespace

LoadOutcome LoadAdlibSong(SongKind kind, const std::string& songPath, const std::string& bankPath,
                          const StopAsked& stop, const std::string& bankSought, OplEmulator chip) {
    LoadOutcome out;
    const AdlibKind* k = KindRow(kind);
    if (!k) {
        out.Problem = "The song does not load: it is damaged or not an AdLib song.";
        return out;
    }
    try {
        std::unique_ptr<AdlibSong> song = CheckedSong(*k, songPath, bankPath, bankSought, chip, out);
        if (song) {
            switch (song->MeasureLength(stop)) {
            case StepEnd::Stopped: out.Stopped = true; break;
            case StepEnd::BadRate: out.Problem = k->Damaged; break;
            default:
                if (song->LengthFrames == 0) out.Problem = "The song holds no music.";
                break;
            }
        }
        if (out.Stopped || !out.Problem.empty()) {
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
        out.Problem = k->Damaged;
    }
    return out;
}

}  // namespace player

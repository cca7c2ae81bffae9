#include "player/song_kinds.h"

#include <cstdlib>
#include <iterator>

#include "player/song/adlib_chip.h"

namespace player {

namespace {

// The emulator QUIRNET_OPL names, asked before anything is read: a wrong name plays nothing.
LoadOutcome LoadAdlib(SongKind kind, const std::string& songPath, const std::string& bankPath,
                      const std::string& bankWord, const StopAsked& stop) {
    const char* chosen = std::getenv("QUIRNET_OPL");
    const EmulatorRow* chip = EmulatorNamed(chosen);
    if (!chip) {
        LoadOutcome out;
        out.Problem = UnknownEmulatorProblem(chosen);
        return out;
    }
    return LoadAdlibSong(kind, songPath, bankPath, stop, bankWord, chip->Which);
}

LoadOutcome LoadModule(SongKind, const std::string& songPath, const std::string&, const std::string&,
                       const StopAsked&) {
    return LoadModuleSong(songPath);
}

const SongKindRow Rows[] = {
    {SongKind::Rol, "PLAYROL", "playrol.exe SONG.ROL", BankFrom::StandardBnk, false, LoadAdlib},
    {SongKind::Mus, "PLAY", "play.exe SONG.MUS SONG.SND", BankFrom::SecondWord, false, LoadAdlib},
    {SongKind::Mod, "TRAK", "trak.exe TUNE.MOD", BankFrom::None, true, LoadModule},
};

}  // namespace

const SongKindRow* KindStartedAs(const std::string& program) {
    std::string base = program;
    if (base.size() > 4 && base.compare(base.size() - 4, 4, ".EXE") == 0) base.resize(base.size() - 4);
    for (const SongKindRow& r : Rows)
        if (base == r.Program) return &r;
    return nullptr;
}

const SongKindRow& RowOf(SongKind kind) {
    for (const SongKindRow& r : Rows)
        if (r.Kind == kind) return r;
    return Rows[0];
}

std::string AllUsages() {
    std::string s;
    const std::size_t n = std::size(Rows);
    for (std::size_t i = 0; i < n; ++i) s += (i == 0 ? "" : i + 1 == n ? " or " : ", ") + std::string(Rows[i].Usage);
    return s;
}

}  // namespace player

#include "player/player_args.h"

#include "dosnames/dos_folder.h"
#include "dosnames/dosname.h"

namespace player {

PlayerArgs ParseArgs(int argc, char** argv) {
    PlayerArgs a;
    a.Me = tools::LastPart(argc > 0 && argv[0] ? argv[0] : "quirnet-player");
    std::string self = dosname::Upper(a.Me);
    if (self == "PLAYROL.EXE" || self == "PLAYROL") a.Kind = SongKind::Rol;
    else if (self == "PLAY.EXE" || self == "PLAY") a.Kind = SongKind::Mus;
    else if (self == "TRAK.EXE" || self == "TRAK") a.Kind = SongKind::Mod;
    else {
        a.Error = a.Me + ": start me as playrol.exe SONG.ROL, play.exe SONG.MUS SONG.SND or trak.exe TUNE.MOD";
        return a;
    }
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        if (*argv[i]) args.push_back(argv[i]);
    if (args.empty() || args.size() > 2 || (args.size() == 2 && a.Kind != SongKind::Mus)) {
        const char* usage = a.Kind == SongKind::Rol   ? "playrol.exe SONG.ROL"
                            : a.Kind == SongKind::Mus ? "play.exe SONG.MUS SONG.SND"
                                                      : "trak.exe TUNE.MOD";
        a.Error = a.Me + ": usage: " + usage;
        return a;
    }
    a.SongWord = args[0];
    if (args.size() > 1) a.BankWord = args[1];
    return a;
}

}  // namespace player

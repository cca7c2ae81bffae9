#include "player/player_args.h"

#include "dosnames/dos_folder.h"
#include "dosnames/dosname.h"
#include "player/song_kinds.h"

namespace player {

PlayerArgs ParseArgs(int argc, char** argv) {
    PlayerArgs a;
    a.Me = dosname::LastPart(argc > 0 && argv[0] ? argv[0] : "quirnet-player");
    const SongKindRow* kind = KindStartedAs(dosname::Upper(a.Me));
    if (!kind) {
        a.Error = a.Me + ": start me as " + AllUsages();
        return a;
    }
    a.Kind = kind->Kind;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        if (*argv[i]) args.push_back(argv[i]);
    if (args.empty() || args.size() > 2 || (args.size() == 2 && kind->Bank != BankFrom::SecondWord)) {
        a.Error = a.Me + ": usage: " + kind->Usage;
        return a;
    }
    a.SongWord = args[0];
    if (args.size() > 1) a.BankWord = args[1];
    return a;
}

}  // namespace player

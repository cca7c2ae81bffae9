#include "player/song_paths.h"

#include "dosnames/dos_folder.h"
#include "dosnames/dosname.h"
#include "dosnames/shown_text.h"
#include "player/song/song_files.h"
#include "player/song_kinds.h"

namespace player {

SongPaths ResolveSongPaths(const PlayerArgs& args, const std::function<bool()>& stop, bool nameLater) {
    SongPaths p;
    p.SongPath = dosname::ResolveHostPath(args.SongWord);
    if (p.SongPath.empty())
        p.SongName = dosname::Upper(dosname::LastPart(args.SongWord));
    else if (!nameLater)
        p.SongName = DosNameOf(p.SongPath, stop);
    if (!p.SongPath.empty() && !nameLater && p.SongName.empty()) {
        p.Stopped = true;
        return p;
    }
    p.SongName = dosname::ShownText(p.SongName);
    const BankFrom bank = RowOf(args.Kind).Bank;
    if (p.SongPath.empty() || bank == BankFrom::None) return p;
    if (bank == BankFrom::StandardBnk) {
        p.BankPath = FindByDosName(dosname::FolderOf(p.SongPath), "STANDARD.BNK");
    } else {
        std::string word = args.BankWord;
        if (word.empty()) {
            word = dosname::LastPart(args.SongWord);
            word = word.substr(0, word.rfind('.')) + ".SND";
        }
        p.BankWord = word;
        p.BankPath = dosname::ResolveHostPath(word);
    }
    return p;
}

std::string RenderName(const std::string& songWord) {
    std::string last = dosname::LastPart(songWord);
    std::size_t dot = last.rfind('.');
    return (dot == std::string::npos || dot == 0 ? last : last.substr(0, dot)) + ".wav";
}

}  // namespace player

#include "player/song_name.h"

#include "dosnames/dos_folder.h"
#include "dosnames/dosname.h"
#include "dosnames/shown_text.h"
#include "player/song/song_files.h"

namespace player {

SongNameWork::~SongNameWork() { EndSongName(*this); }

void StartSongName(SongNameWork& work, const std::string& hostPath) {
    EndSongName(work);
    work.Done = false;
    work.Cancel = false;
    work.Thread = std::thread([&work, hostPath] {
        std::string name = DosNameOf(hostPath, [&work] { return work.Cancel.load(); });
        work.Name = dosname::ShownText(name.empty() ? dosname::Upper(dosname::LastPart(hostPath)) : name);
        work.Done = true;
    });
}

bool SongNameReady(const SongNameWork& work) { return work.Done.load(); }

const std::string& SongNameNow(SongNameWork& work) {
    if (work.Thread.joinable()) work.Thread.join();
    return work.Name;
}

void EndSongName(SongNameWork& work) {
    work.Cancel = true;
    if (work.Thread.joinable()) work.Thread.join();
}

}  // namespace player

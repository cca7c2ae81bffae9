#include "player/song_name.h"

#include "dosnames/dos_folder.h"
#include "dosnames/dosname.h"
#include "dosnames/shown_text.h"
#include "platform/tty/ending_signals.h"
#include "player/song/song_files.h"

namespace player {

SongNameWork::~SongNameWork() { EndSongName(*this); }

void StartSongName(SongNameWork& work, const std::string& hostPath) {
    EndSongName(work);
    auto state = std::make_shared<SongNameWork::State>();
    work.Now = state;
    work.Name.clear();
    work.Thread = std::thread([state, hostPath] {
        // The render's part file and its clean-up are made as one on the main thread.
        posix::ending::KeepOffThisThread();
        std::string name = DosNameOf(hostPath, [&state] { return state->Cancel.load(); });
        state->Name = dosname::ShownText(name.empty() ? dosname::Upper(dosname::LastPart(hostPath)) : name);
        state->Done = true;
    });
}

bool SongNameReady(const SongNameWork& work) { return work.Now && work.Now->Done.load(); }

const std::string& SongNameNow(SongNameWork& work) {
    if (work.Thread.joinable()) work.Thread.join();
    if (work.Now && work.Now->Done) work.Name = work.Now->Name;
    return work.Name;
}

void EndSongName(SongNameWork& work) {
    if (work.Now) work.Now->Cancel = true;
    if (work.Thread.joinable()) work.Thread.detach();
}

}  // namespace player

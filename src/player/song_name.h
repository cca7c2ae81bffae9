// The song's DOS name, worked out beside the song's start: in a folder of many names that
// can take a while, and neither the load, the output nor the first sound waits for it, nor
// the end of the run (Esc at once in a folder of 100 000 names).
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace player {

struct SongNameWork {
    struct State {
        std::atomic<bool> Done{false}, Cancel{false};
        std::string Name;  // once Done: shown safely (control bytes escaped)
    };
    std::shared_ptr<State> Now;  // shared with the thread, which may outlive the run's end
    std::thread Thread;
    std::string Name;
    ~SongNameWork();
};

// Starts on the name of the entry at hostPath.
void StartSongName(SongNameWork& work, const std::string& hostPath);
bool SongNameReady(const SongNameWork& work);
// Waits for it and gives it; empty when it was never started.
const std::string& SongNameNow(SongNameWork& work);
// Breaks the work off and lets it go: the run ends without waiting for it.
void EndSongName(SongNameWork& work);

}  // namespace player

// The song's DOS name, worked out beside the song's start: in a folder of many names that
// can take a while, and neither the load, the output nor the first sound waits for it.
#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace player {

struct SongNameWork {
    std::thread Thread;
    std::atomic<bool> Done{false}, Cancel{false};
    std::string Name;  // once Done: shown safely (control bytes escaped)
    ~SongNameWork();
};

// Starts on the name of the entry at hostPath.
void StartSongName(SongNameWork& work, const std::string& hostPath);
bool SongNameReady(const SongNameWork& work);
// Waits for it and gives it; empty when it was never started.
const std::string& SongNameNow(SongNameWork& work);
// Breaks the work off and waits for it to end.
void EndSongName(SongNameWork& work);

}  // namespace player

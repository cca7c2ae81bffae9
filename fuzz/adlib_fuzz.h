// What the song fuzz targets share: the input written out as the files a load reads, and
// about a second of the song rendered, with a seek half way.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "player/song/song.h"

namespace fuzzsong {

// A folder of this process's own, made once and removed with its files at exit.
struct OwnFolder {
    std::string Path;
    std::vector<std::string> Files;
    OwnFolder() {
        char name[] = "/tmp/quirnet-fuzz-XXXXXX";
        if (!mkdtemp(name)) std::abort();
        Path = name;
    }
    ~OwnFolder() {
        for (const std::string& f : Files) unlink(f.c_str());
        rmdir(Path.c_str());
    }
};
inline OwnFolder& Own() {
    static OwnFolder folder;
    return folder;
}
inline const std::string& Folder() { return Own().Path; }

inline std::string Put(const std::string& name, const std::uint8_t* data, std::size_t size) {
    std::string path = Folder() + "/" + name;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) std::abort();
        done += static_cast<std::size_t>(n);
    }
    close(fd);
    std::vector<std::string>& files = Own().Files;
    if (std::find(files.begin(), files.end(), path) == files.end()) files.push_back(path);
    return path;
}

// The input as a song and its bank: a 16-bit little-endian song size, the song, the bank.
struct Split {
    const std::uint8_t* Song;
    std::size_t SongSize;
    const std::uint8_t* Bank;
    std::size_t BankSize;
};
inline bool SplitInput(const std::uint8_t* data, std::size_t size, Split& s) {
    if (size < 2) return false;
    std::size_t songSize = data[0] | (data[1] << 8);
    if (songSize > size - 2) return false;
    s = {data + 2, songSize, data + 2 + songSize, size - 2 - songSize};
    return true;
}

// Renders about a second, seeks to half a second and renders a little more; every call must
// keep within its frames, and a song that has ended gives no more.
inline void Play(player::LoadOutcome& loaded) {
    if (!loaded.Loaded) {
        if (loaded.Problem.empty() && !loaded.Stopped) std::abort();  // nothing and no reason
        return;
    }
    player::Song& song = *loaded.Loaded;
    (void)song.Facts();
    std::vector<std::int16_t> pcm(2 * 4800 + 2, 0x5A5A);
    for (int i = 0; i < 10; ++i) {
        std::size_t n = song.Render(pcm.data(), 4800);
        if (n > 4800 || pcm.back() != 0x5A5A) std::abort();
        if (n < 4800 && !song.Ended()) std::abort();
        player::SongPosition p;
        song.Position(p);
    }
    song.Seek(0.5, [] { return false; });
    song.Render(pcm.data(), 4800);
    if (pcm.back() != 0x5A5A) std::abort();
}

}  // namespace fuzzsong

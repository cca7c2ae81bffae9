// The render's WAV writer, fed frames in pieces of every size, with a bound of any size, then
// committed or abandoned (closed, or let go): a committed file's header agrees with its size
// and its frames are those written; an abandoned render leaves the folder as it was.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "player/out/sound_out.h"

namespace {

// A folder of this process's own, removed with what is left in it at exit.
struct OwnFolder {
    std::string Path;
    OwnFolder() {
        char name[] = "/tmp/quirnet-fuzz-wav-XXXXXX";
        if (!mkdtemp(name)) std::abort();
        Path = name;
    }
    ~OwnFolder() {
        unlink((Path + "/song.wav").c_str());
        rmdir(Path.c_str());
    }
};
const std::string& Folder() {
    static OwnFolder folder;
    return folder.Path;
}

std::vector<std::string> Listing() {
    std::vector<std::string> names;
    if (DIR* d = opendir(Folder().c_str())) {
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

std::string Read(const std::string& path) {
    std::string out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[65536];
        while (std::size_t n = std::fread(buf, 1, sizeof buf, f)) out.append(buf, n);
        std::fclose(f);
    }
    return out;
}

std::uint32_t U32(const std::string& s, std::size_t at) {
    return std::uint32_t(std::uint8_t(s[at])) | std::uint32_t(std::uint8_t(s[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(s[at + 2])) << 16 | std::uint32_t(std::uint8_t(s[at + 3])) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const std::uint8_t how = data[0];
    const std::uint64_t bound = (std::uint64_t(data[1]) << 8 | data[2]) * 4;  // bytes of frames
    data += 3;
    size -= 3;
    const std::string wav = Folder() + "/song.wav";
    const std::string old = "an older render";
    unlink(wav.c_str());
    if (how & 4) {
        FILE* f = std::fopen(wav.c_str(), "wb");
        if (!f || std::fwrite(old.data(), 1, old.size(), f) != old.size() || std::fclose(f) != 0) std::abort();
    }
    std::string why;
    // The writer catches the ending signals for its clean-up; libFuzzer's own SIGALRM (its
    // timeout watch) stays libFuzzer's.
    struct sigaction alarm {};
    sigaction(SIGALRM, nullptr, &alarm);
    std::unique_ptr<player::SoundOut> out = player::OpenWavOut(Folder(), "song.wav", why, bound ? bound : 4);
    sigaction(SIGALRM, &alarm, nullptr);
    if (!out) std::abort();
    // The input's bytes are the samples; a byte before each piece tells its frames.
    std::vector<std::int16_t> written;
    bool failed = false;
    for (std::size_t at = 0; at < size && !failed;) {
        std::size_t frames = data[at++] * 3u;
        std::vector<std::int16_t> piece(2 * frames);
        for (std::size_t i = 0; i < piece.size(); ++i)
            piece[i] = static_cast<std::int16_t>(at + i < size ? data[at + i] * 257 : i);
        at += piece.size();
        if (out->Write(piece.data(), frames, why)) {
            written.insert(written.end(), piece.begin(), piece.end());
        } else {
            failed = true;
            if (why.empty()) std::abort();
        }
        if (out->Written() != written.size() / 2) std::abort();
    }
    if ((written.size() * 2) > (bound ? bound : 4)) std::abort();  // past its bound
    const bool commit = (how & 1) && !failed;
    if (how & 2 && !commit) {
        out.reset();  // let go without a close
    } else if (!out->Close(commit, why)) {
        std::abort();
    }
    out.reset();
    const std::vector<std::string> names = Listing();
    if (commit) {
        const std::string file = Read(wav);
        if (names.size() != 1 || file.size() != 44 + written.size() * 2) std::abort();
        if (file.compare(0, 4, "RIFF") || U32(file, 4) != file.size() - 8 || U32(file, 40) != file.size() - 44)
            std::abort();
        if (!written.empty() && std::memcmp(file.data() + 44, written.data(), written.size() * 2) != 0) std::abort();
    } else if (how & 4) {
        if (names.size() != 1 || Read(wav) != old) std::abort();
    } else if (!names.empty()) {
        std::abort();  // a part left behind
    }
    return 0;
}

// quirnet-songgen KIND FILE [--seed N]
// Writes one song (mod, rol, mus) or bank (bnk, snd). Without --seed the tune follows
// from the file's base name, so differently named songs sound different.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "songs.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: quirnet-songgen mod|rol|mus FILE [--seed N]\n"
                 "       quirnet-songgen bnk|snd FILE\n");
    return 2;
}

std::string BaseName(const std::string& path) {
    std::size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// Written beside the target and renamed over it, so a reader never sees half a song.
bool WriteWhole(const std::string& path, const songgen::Bytes& bytes) {
    std::string temp = path + ".tmpXXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    bool ok = done == bytes.size() && fchmod(fd, 0644) == 0;
    ok = close(fd) == 0 && ok;
    if (ok && rename(temp.c_str(), path.c_str()) == 0) return true;
    unlink(temp.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 5) return Usage();
    std::string kind = argv[1], path = argv[2];
    std::string title = BaseName(path);
    std::uint32_t seed = songgen::SeedFromName(title);
    if (argc == 5) {
        if (std::strcmp(argv[3], "--seed") != 0) return Usage();
        char* end = nullptr;
        errno = 0;
        unsigned long v = std::strtoul(argv[4], &end, 0);
        if (errno || !*argv[4] || *end) return Usage();
        seed = static_cast<std::uint32_t>(v);
    }

    songgen::Bytes bytes;
    if (kind == "mod")
        bytes = songgen::MakeMod(songgen::MakeTune(seed), title);
    else if (kind == "rol")
        bytes = songgen::MakeRol(songgen::MakeTune(seed));
    else if (kind == "mus")
        bytes = songgen::MakeMus(songgen::MakeTune(seed), title);
    else if (kind == "bnk" && argc == 3)
        bytes = songgen::MakeBnk();
    else if (kind == "snd" && argc == 3)
        bytes = songgen::MakeSnd();
    else
        return Usage();

    if (!WriteWhole(path, bytes)) {
        std::fprintf(stderr, "quirnet-songgen: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
        return 1;
    }
    return 0;
}

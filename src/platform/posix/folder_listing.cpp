#include "platform/posix/folder_listing.h"

#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace posix {

namespace {

// Changes closer together than a file system's timestamp granularity share one change
// time: two seconds on FAT, the kernel's clock tick (at most 10 ms) on the file systems
// that keep nanoseconds. Those are told by their type; any other gets the FAT margin.
long long QuietNanoseconds(int fd) {
    struct statfs fs {};
    if (fstatfs(fd, &fs) != 0) return 3'000'000'000LL;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53:      // ext2, ext3, ext4
    case 0x58465342:  // xfs
    case 0x9123683E:  // btrfs
    case 0x01021994:  // tmpfs
    case 0xF2F52010:  // f2fs
    case 0x2FC12FC1:  // zfs
    case 0x794C7630:  // overlayfs: the times of the layer below
        return 50'000'000LL;
    default: return 3'000'000'000LL;
    }
}

long long Nanoseconds(const timespec& t) { return static_cast<long long>(t.tv_sec) * 1'000'000'000LL + t.tv_nsec; }

}  // namespace

std::shared_ptr<Listing> ListingCache::List(const std::string& folder, int fd) {
    // The folder is looked at before it is read: a change after the look shows up as a
    // new change time next time, never as a listing taken for current when it is not.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    struct stat st {};
    if ((fd >= 0 ? fstat(fd, &st) : stat(folder.c_str(), &st)) != 0) return nullptr;
    auto it = Listings.find(folder);
    if (it != Listings.end()) {
        Listing& l = *it->second;
        if (l.Reusable && l.Dev == st.st_dev && l.Ino == st.st_ino && l.Changed.tv_sec == st.st_mtim.tv_sec &&
            l.Changed.tv_nsec == st.st_mtim.tv_nsec)
            return it->second;
    }
    int readFd = fd >= 0 ? openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                         : open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = readFd >= 0 ? fdopendir(readFd) : nullptr;
    if (!d) {
        if (readFd >= 0) close(readFd);
        if (it != Listings.end()) Listings.erase(it);
        return nullptr;
    }
    auto l = std::make_shared<Listing>();
    l->Dev = st.st_dev;
    l->Ino = st.st_ino;
    l->Changed = st.st_mtim;
    l->Reusable = Nanoseconds(now) - Nanoseconds(st.st_mtim) >= QuietNanoseconds(readFd);
    while (dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        l->Names.Add(e->d_name);
    }
    closedir(d);
    if (it == Listings.end() && Listings.size() >= 8) Listings.clear();
    Listings[folder] = l;
    return l;
}

}  // namespace posix

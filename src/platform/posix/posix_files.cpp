#include "platform/posix/posix_files.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "dosnames/dosname.h"
#include "dosnames/hand_off.h"
#include "platform/locate.h"

namespace posix {

namespace {

constexpr int DriveC = 2;
constexpr int DriveZ = 25;

std::string WorkingDirectory() {
    std::error_code ec;
    std::filesystem::path cwd = std::filesystem::current_path(ec);
    return ec ? std::string() : cwd.string();
}

std::vector<std::string> SplitHost(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i < path.size()) {
        std::size_t j = path.find('/', i);
        if (j == std::string_view::npos) j = path.size();
        if (j > i) parts.emplace_back(path.substr(i, j - i));
        i = j + 1;
    }
    return parts;
}

std::string JoinHost(const std::string& folder, const std::vector<std::string>& parts) {
    std::string out = folder;
    for (const std::string& p : parts) {
        if (out.empty() || out.back() != '/') out += '/';
        out += p;
    }
    return out.empty() ? "/" : out;
}

// Absolute, without ".", ".." and doubled slashes, links resolved as far as the path
// exists, so folders compare as the kernel sees them.
std::string Canonical(const std::string& path) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
    if (ec) p = std::filesystem::absolute(path, ec).lexically_normal();
    std::string out = p.string();
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out.empty() ? "/" : out;
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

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
    default:
        return 3'000'000'000LL;
    }
}

long long Nanoseconds(const timespec& t) { return static_cast<long long>(t.tv_sec) * 1'000'000'000LL + t.tv_nsec; }

// Whether the process may write the file by its permission bits (root's override aside,
// so that a file made read-only reads so whoever runs the shell).
bool WritableByMode(const struct stat& st, uid_t uid, const std::vector<gid_t>& groups) {
    if (st.st_uid == uid) return (st.st_mode & S_IWUSR) != 0;
    if (std::find(groups.begin(), groups.end(), st.st_gid) != groups.end()) return (st.st_mode & S_IWGRP) != 0;
    return (st.st_mode & S_IWOTH) != 0;
}

std::vector<gid_t> ProcessGroups() {
    std::vector<gid_t> groups{getegid()};
    int n = getgroups(0, nullptr);
    if (n > 0) {
        std::vector<gid_t> more(static_cast<std::size_t>(n));
        n = getgroups(n, more.data());
        if (n > 0) groups.insert(groups.end(), more.begin(), more.begin() + n);
    }
    return groups;
}

bool Admitted(std::uint8_t attributes, std::uint8_t mask) {
    const std::uint8_t special = platform::AttrHidden | platform::AttrSystem | platform::AttrDirectory;
    return (attributes & special & ~mask) == 0;
}

using dosname::FolderNames;

// A search that works its matches out as they are asked for, from the listing it started on.
struct Search {
    std::shared_ptr<void> Listing;
    FolderNames* Names = nullptr;
    FolderNames::Cursor Cursor;
    std::string Folder;
    int Fd = -1;
    std::string Pattern;
    std::uint8_t Mask = 0;
    bool ByExtension = false;  // the pattern takes every base: the extension decides
    uid_t Uid = 0;
    std::vector<gid_t> Groups;
    std::vector<platform::SearchMatch> Dots;
    ~Search() {
        if (Fd >= 0) close(Fd);
    }
};

}  // namespace

PosixFiles::PosixFiles() {
    for (int i = 0; i < 26; ++i) {
        Currents[i].Drive = i;
        if (i == DriveC || i == DriveZ) continue;
        std::string var = "QUIRNET_DRIVE_";
        var += static_cast<char>('A' + i);
        const char* v = std::getenv(var.c_str());
        if (v && *v) {
            std::string folder = Canonical(v);
            if (IsFolder(folder)) Folders[i] = folder;
        }
    }
    Folders[DriveZ] = "/";
    // C: is a drive even while its folder is missing; it just cannot be entered then.
    const char* c = std::getenv("QUIRNET_DRIVE_C");
    if (c && *c) {
        Folders[DriveC] = Canonical(c);
    } else {
        const char* xdg = std::getenv("XDG_DATA_HOME");
        const char* home = std::getenv("HOME");
        std::string data;
        if (xdg && xdg[0] == '/') data = xdg;
        else if (home && *home) data = std::string(home) + "/.local/share";
        if (!data.empty()) Folders[DriveC] = Canonical(data + "/quirnet/c");
    }

    // The kernel's working directory has no links and no dots in it already.
    std::string cwd = WorkingDirectory();
    if (!cwd.empty()) {
        Start = PlaceOfHost(cwd);
        CurrentDrive = Start.Drive;
        Currents[Start.Drive] = Start;
        StartFd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
}

PosixFiles::~PosixFiles() {
    if (StartFd >= 0) close(StartFd);
}

std::string PosixFiles::DriveFolder(char letter) const {
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 32);
    if (letter < 'A' || letter > 'Z') return "";
    return Folders[letter - 'A'];
}

std::shared_ptr<PosixFiles::Listing> PosixFiles::ListFolder(const std::string& folder, int fd) {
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
    // A search in progress keeps the listing it started on; the cache lets go of it.
    if (it == Listings.end() && Listings.size() >= 8) Listings.clear();
    Listings[folder] = l;
    return l;
}

void PosixFiles::Remember(const std::string& folder, std::string_view dos, std::string_view host) {
    HandedOut[folder][dosname::Upper(dos)] = std::string(host);
}

std::string PosixFiles::FindHostName(const std::string& folder, std::string_view dosName) {
    if (!dosname::IsShortName(dosName)) return "";
    std::shared_ptr<Listing> l = ListFolder(folder);
    if (!l) return "";
    FolderNames::Id id = l->Names.Find(dosName);
    if (id == FolderNames::None) return "";
    std::string host(l->Names.Host(id));
    Remember(folder, dosName, host);
    return host;
}

PosixFiles::Place PosixFiles::PlaceOfHost(const std::string& absolutePath) {
    int best = DriveZ;
    for (int i = 0; i < 26; ++i) {
        const std::string& f = Folders[i];
        if (f.empty()) continue;
        bool inside = f == "/" || absolutePath == f ||
                      (absolutePath.size() > f.size() && absolutePath.compare(0, f.size(), f) == 0 &&
                       absolutePath[f.size()] == '/');
        // The closest folder wins; between equal folders C: first, then by letter.
        if (inside && (f.size() > Folders[best].size() ||
                       (f.size() == Folders[best].size() && (i == DriveC || (best != DriveC && i < best)))))
            best = i;
    }
    Place place;
    place.Drive = best;
    std::string_view below = std::string_view(absolutePath).substr(Folders[best] == "/" ? 0 : Folders[best].size());
    std::string folder = Folders[best];
    // Each folder is entered from its parent, so the walk costs one step a level however
    // deep it goes.
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (std::string& part : SplitHost(below)) {
        std::shared_ptr<Listing> l = fd >= 0 ? ListFolder(folder, fd) : nullptr;
        FolderNames::Id id = l ? l->Names.FindHost(part) : FolderNames::None;
        if (id != FolderNames::None) {
            place.Dos.push_back(l->Names.DosName(id));
        } else {
            // Named as it would be if it were there.
            place.Dos.push_back(dosname::DosNamesForFolder({part}).back());
        }
        int next = fd >= 0 ? openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
        if (fd >= 0) close(fd);
        fd = next;
        folder = JoinHost(folder, {part});
        place.Host.push_back(std::move(part));
    }
    if (fd >= 0) close(fd);
    return place;
}

std::string PosixFiles::HostOf(const Place& place) const { return JoinHost(Folders[place.Drive], place.Host); }

std::string PosixFiles::DosText(const Place& place) const {
    std::string out(1, static_cast<char>('A' + place.Drive));
    out += ":\\";
    for (std::size_t i = 0; i < place.Dos.size(); ++i) {
        if (i) out += '\\';
        out += place.Dos[i];
    }
    return out;
}

bool PosixFiles::Resolve(std::string_view dosPath, Place& place) {
    int drive = CurrentDrive;
    if (dosPath.size() >= 2 && dosPath[1] == ':') {
        char l = dosPath[0];
        if (l >= 'a' && l <= 'z') l = static_cast<char>(l - 32);
        if (l < 'A' || l > 'Z') return false;
        drive = l - 'A';
        dosPath.remove_prefix(2);
    }
    if (Folders[drive].empty()) return false;
    if (!dosPath.empty() && (dosPath[0] == '\\' || dosPath[0] == '/')) {
        place = Place();
        place.Drive = drive;
    } else {
        place = Currents[drive];
    }
    std::size_t i = 0;
    while (i < dosPath.size()) {
        std::size_t j = dosPath.find_first_of("\\/", i);
        if (j == std::string_view::npos) j = dosPath.size();
        std::string_view part = dosPath.substr(i, j - i);
        i = j + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!place.Host.empty()) {
                place.Host.pop_back();
                place.Dos.pop_back();
            }
            continue;
        }
        std::string host = FindHostName(HostOf(place), part);
        if (host.empty()) return false;
        place.Host.push_back(std::move(host));
        place.Dos.push_back(dosname::Upper(part));
    }
    return true;
}

std::string PosixFiles::HostPathOf(std::string_view dosPath) {
    Place place;
    if (!Resolve(dosPath, place)) return "";
    std::string host = HostOf(place);
    struct stat st {};
    return stat(host.c_str(), &st) == 0 ? host : "";
}

LongText PosixFiles::DosPathOf(const std::string& hostPath) { return LongText(DosText(PlaceOfHost(Canonical(hostPath)))); }

PathText PosixFiles::CurrentDir() {
    const Place& place = Currents[CurrentDrive];
    std::string whole = DosText(place);
    PathText cut(whole);
    if (cut.Length() < whole.size()) {
        bool known = false;
        for (const auto& c : CutPlaces) known = known || c.first == cut.View();
        if (!known) CutPlaces.emplace_back(cut.Str(), place);
    }
    return cut;
}

bool PosixFiles::Enter(const Place& place) {
    bool isStart = StartFd >= 0 && place.Drive == Start.Drive && place.Host == Start.Host;
    if (isStart) {
        if (fchdir(StartFd) != 0) return false;
    } else {
        std::string host = HostOf(place);
        if (!IsFolder(host) || chdir(host.c_str()) != 0) return false;
    }
    CurrentDrive = place.Drive;
    Currents[place.Drive] = place;
    return true;
}

bool PosixFiles::ChangeDir(std::string_view path) {
    // A folder's cut DOS form leads back to that folder, not to one the cut text names.
    for (const auto& c : CutPlaces)
        if (dosname::SameName(c.first, path)) return Enter(c.second);
    Place place;
    if (!Resolve(path, place)) return false;
    return Enter(place);
}

bool PosixFiles::FindFirst(std::string_view pattern, std::uint8_t mask, platform::DirSearch& search,
                           platform::SearchMatch& match) {
    search.Matches.clear();
    search.NextIndex = 0;
    search.Source.reset();
    const Place& place = Currents[CurrentDrive];
    auto s = std::make_shared<Search>();
    s->Folder = HostOf(place);
    s->Pattern = std::string(pattern);
    s->Mask = mask;

    if (!place.Host.empty())
        for (const char* dots : {".", ".."}) {
            platform::SearchMatch m;
            m.Name = dots;
            m.Attributes = platform::AttrDirectory;
            if (Admitted(m.Attributes, mask) && dosname::MatchPattern(dots, pattern)) s->Dots.push_back(m);
        }

    // The working directory is the current folder, however deep it lies.
    s->Fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::shared_ptr<Listing> l = s->Fd >= 0 ? ListFolder(s->Folder, s->Fd) : nullptr;
    std::string ext;
    const bool fixed = dosname::FixedExtension(pattern, ext);
    if (l && !(fixed && !l->Names.HasExtension(ext))) {
        s->Listing = l;
        s->Names = &l->Names;
        s->ByExtension = dosname::MatchesEveryBase(pattern);
        // Only the names of that extension can match, so only they wait to be sorted.
        l->Names.StartInOrder(s->Cursor, fixed, ext);
        s->Uid = geteuid();
        s->Groups = ProcessGroups();
    }
    search.Source = s;
    return FindNext(search, match);
}

bool PosixFiles::FindNext(platform::DirSearch& search, platform::SearchMatch& match) {
    auto* s = static_cast<Search*>(search.Source.get());
    if (!s) return false;
    if (search.NextIndex < s->Dots.size()) {
        match = s->Dots[search.NextIndex++];
        return true;
    }
    if (!s->Names) return false;
    for (;;) {
        FolderNames::Id id = s->Names->NextInOrder(s->Cursor);
        if (id == FolderNames::None) return false;
        std::string dos;
        if (s->ByExtension) {
            std::string ext = s->Names->DosExtension(id);
            if (!dosname::MatchPattern(ext.empty() ? "A" : "A." + ext, s->Pattern)) continue;
        } else {
            dos = s->Names->DosName(id);
            if (!dosname::MatchPattern(dos, s->Pattern)) continue;
        }
        std::string name(s->Names->Host(id));
        struct stat st {};
        if (fstatat(s->Fd, name.c_str(), &st, 0) != 0) continue;  // dangling links too
        bool isDir = S_ISDIR(st.st_mode);
        if (!isDir && !S_ISREG(st.st_mode)) continue;
        platform::SearchMatch m;
        if (isDir) {
            m.Attributes = platform::AttrDirectory;
        } else {
            m.Attributes = platform::AttrArchive;
            m.Size = st.st_size > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(st.st_size);
            if (!WritableByMode(st, s->Uid, s->Groups)) m.Attributes |= platform::AttrReadOnly;
        }
        if (name[0] == '.') m.Attributes |= platform::AttrHidden;
        if (!Admitted(m.Attributes, s->Mask)) continue;
        if (dos.empty()) dos = s->Names->DosName(id);
        m.Name = dos;
        Remember(s->Folder, dos, name);
        match = m;
        return true;
    }
}

LongText PosixFiles::LocateFile(std::string_view name, std::string_view dirs) {
    return platform::LocateAmong(name, dirs, [this](std::string_view candidate) {
        std::string host = HostPathOf(candidate);
        struct stat st {};
        return !host.empty() && stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    });
}

std::vector<std::string> PosixFiles::NamesForProgram(const std::vector<std::string>& words) {
    std::string folder = HostOf(Currents[CurrentDrive]);
    auto table = HandedOut.find(folder);
    if (table == HandedOut.end()) return {};
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const std::string& w : words) {
        if (!dosname::IsShortName(w)) continue;
        std::string dos = dosname::Upper(w);
        auto at = table->second.find(dos);
        if (at == table->second.end()) continue;
        bool given = false;
        for (const auto& p : pairs) given = given || p.first == dos;
        if (!given) pairs.emplace_back(dos, at->second);
    }
    return handoff::NameEntries(folder, pairs);
}

}  // namespace posix

#include "platform/posix/posix_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dosnames/dosname.h"
#include "dosnames/folder_names.h"
#include "platform/locate.h"
#include "platform/posix/host_path.h"

namespace posix {

PosixFiles::PosixFiles() {
    for (int i = 0; i < 26; ++i) Currents[i].Drive = i;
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
    return Drives.Folder(letter - 'A');
}

std::string PosixFiles::FindHostName(const std::string& folder, std::string_view dosName) {
    if (!dosname::IsShortName(dosName)) return "";
    std::shared_ptr<Listing> l = Listings.List(folder);
    if (!l) return "";
    dosname::FolderNames::Id id = l->Names.Find(dosName);
    if (id == dosname::FolderNames::None) return "";
    std::string host(l->Names.Host(id));
    HandedOut.Remember(folder, dosName, host);
    return host;
}

PosixFiles::Place PosixFiles::PlaceOfHost(const std::string& absolutePath) {
    const int best = Drives.Closest(absolutePath);
    Place place;
    place.Drive = best;
    const std::string& root = Drives.Folder(best);
    std::string_view below = std::string_view(absolutePath).substr(root == "/" ? 0 : root.size());
    std::string folder = root;
    // Each folder is entered from its parent, so the walk costs one step a level however
    // deep it goes.
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (std::string& part : SplitHost(below)) {
        std::shared_ptr<Listing> l = fd >= 0 ? Listings.List(folder, fd) : nullptr;
        dosname::FolderNames::Id id = l ? l->Names.FindHost(part) : dosname::FolderNames::None;
        if (id != dosname::FolderNames::None) {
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

std::string PosixFiles::HostOf(const Place& place) const { return JoinHost(Drives.Folder(place.Drive), place.Host); }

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
    if (Drives.Folder(drive).empty()) return false;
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

LongText PosixFiles::DosPathOf(const std::string& hostPath) {
    return LongText(DosText(PlaceOfHost(Canonical(hostPath))));
}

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

LongText PosixFiles::LocateFile(std::string_view name, std::string_view dirs) {
    return platform::LocateAmong(name, dirs, [this](std::string_view candidate) {
        std::string host = HostPathOf(candidate);
        struct stat st {};
        return !host.empty() && stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    });
}

std::vector<std::string> PosixFiles::NamesForProgram(const std::vector<std::string>& words) {
    return HandedOut.EntriesFor(HostOf(Currents[CurrentDrive]), words);
}

}  // namespace posix

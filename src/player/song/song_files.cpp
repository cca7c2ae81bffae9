#include "player/song/song_files.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dosnames/dos_folder.h"
#include "dosnames/dosname.h"
#include "dosnames/folder_names.h"

namespace player {

FileRead ReadWhole(const std::string& hostPath) {
    FileRead r;
    int fd = open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        r.Problem = errno == ENOENT || errno == ENOTDIR ? FileProblem::Missing : FileProblem::Unreadable;
        r.Error = errno;
        return r;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        r.Problem = FileProblem::Unreadable;
        r.Error = errno;
    } else if (!S_ISREG(st.st_mode)) {
        r.Problem = FileProblem::NotRegular;
    } else if (static_cast<unsigned long long>(st.st_size) > MaxSongBytes) {
        r.Problem = FileProblem::TooLarge;
    } else {
        r.Data.resize(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        while (true) {
            if (done == r.Data.size()) r.Data.resize(done + 4096);  // it may have grown
            ssize_t n = read(fd, r.Data.data() + done, r.Data.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                r.Problem = FileProblem::Unreadable;
                r.Error = errno;
                break;
            }
            if (n == 0) break;
            done += static_cast<std::size_t>(n);
            if (done > MaxSongBytes) {
                r.Problem = FileProblem::TooLarge;
                break;
            }
        }
        r.Data.resize(done);
        if (r.Problem != FileProblem::None) r.Data.clear();
    }
    close(fd);
    return r;
}

std::string ProblemOfFile(const FileRead& r, const std::string& what, const std::string& kind) {
    switch (r.Problem) {
    case FileProblem::None: return {};
    case FileProblem::Missing: return what + " cannot be found.";
    case FileProblem::NotRegular: return what + " is not a regular file.";
    case FileProblem::TooLarge: return what + " is too large to be " + kind + ".";
    case FileProblem::Unreadable: break;
    }
    return what + " cannot be read: " + std::strerror(r.Error) + ".";
}

std::string FindByDosName(const std::string& folder, const std::string& word) {
    std::string entry = dosname::EntryNamed(dosname::FolderEntries(folder), word);
    if (entry.empty()) return {};
    return dosname::JoinPath(folder, entry);
}

std::string DosNameOf(const std::string& hostPath, const std::function<bool()>& stop) {
    const std::string name = dosname::LastPart(hostPath);
    dosname::FolderNames folder;
    dosname::FolderNames::Id id = dosname::FolderNames::None;
    for (const std::string& e : dosname::FolderEntries(dosname::FolderOf(hostPath))) {
        dosname::FolderNames::Id added = folder.Add(e);
        if (e == name) id = added;
    }
    if (id == dosname::FolderNames::None) return dosname::Upper(name);
    return folder.DosName(id, stop);
}

std::string FolderDosName(const std::string& hostPath) {
    std::error_code error;
    std::string folder = std::filesystem::absolute(dosname::FolderOf(hostPath), error).lexically_normal().string();
    if (error || folder.empty()) return dosname::Upper(dosname::FolderOf(hostPath));
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder == "/" ? "\\" : DosNameOf(folder);
}

}  // namespace player

#include "player/song/song_files.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <binstr.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dosnames/dos_folder.h"
#include "dosnames/dosname.h"
#include "dosnames/folder_names.h"

namespace player {

std::string FileReadProblem(const FileRead& r, const std::string& what) {
    switch (r.Problem) {
        case FileProblem::None: return {};
        case FileProblem::Missing: return what + " cannot be found.";
        case FileProblem::NotRegular: return what + " is not a regular file.";
        case FileProblem::TooLarge: return what + " is too large to be a song.";
        case FileProblem::Unreadable: break;
    }
    return what + " cannot be read: " + std::strerror(r.Error) + ".";
}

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
    std::string entry = tools::EntryNamed(tools::FolderEntries(folder), word);
    if (entry.empty()) return {};
    return folder == "/" ? "/" + entry : folder + "/" + entry;
}

std::string DosNameOf(const std::string& hostPath, const std::function<bool()>& stop) {
    const std::string name = tools::LastPart(hostPath);
    dosname::FolderNames folder;
    dosname::FolderNames::Id id = dosname::FolderNames::None;
    for (const std::string& e : tools::FolderEntries(tools::FolderOf(hostPath))) {
        dosname::FolderNames::Id added = folder.Add(e);
        if (e == name) id = added;
    }
    if (id == dosname::FolderNames::None) return dosname::Upper(name);
    return folder.DosName(id, stop);
}

std::string FolderDosName(const std::string& hostPath) {
    std::error_code error;
    std::string folder = std::filesystem::absolute(tools::FolderOf(hostPath), error).lexically_normal().string();
    if (error || folder.empty()) return dosname::Upper(tools::FolderOf(hostPath));
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder == "/" ? "\\" : DosNameOf(folder);
}

namespace {

// A stream over a file read whole; it owns the bytes it reads from. The holder is a
// virtual base so that it is built before the stream's own virtual bases.
struct Held {
    Bytes Data;
};
struct OwnedStream : virtual Held, binisstream {
    OwnedStream(Bytes&& bytes, std::size_t size)
        : Held{std::move(bytes)}, binsbase(Held::Data.data(), size), binisstream(Held::Data.data(), size) {}
};

std::string ExtensionOf(const std::string& name) {
    std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : dosname::Upper(name.substr(dot + 1));
}

}  // namespace

binistream* FolderProvider::open(std::string name) const {
    std::string last = tools::LastPart(name);
    std::string path;
    std::string ext = ExtensionOf(last);
    for (const std::string& e : BankExtensions)
        if (dosname::Upper(e) == ext) path = BankPath;
    if (path.empty()) path = FindByDosName(Folder, last);
    if (path.empty()) return nullptr;
    FileRead r = ReadWhole(path);
    if (r.Problem != FileProblem::None) return nullptr;
    // binsbase cannot take an empty buffer's null pointer; keep one byte behind the end.
    std::size_t size = r.Data.size();
    r.Data.push_back(0);
    return new OwnedStream(std::move(r.Data), size);
}

void FolderProvider::close(binistream* f) const { delete static_cast<OwnedStream*>(f); }

}  // namespace player

// The file service's directory search: matches worked out as they are asked for, from the
// listing the search started on, each looked at with stat only when its name matches.
#include <algorithm>
#include <cstdint>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dosnames/dosname.h"
#include "platform/posix/posix_files.h"

namespace posix {

namespace {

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
    std::shared_ptr<Listing> l = s->Fd >= 0 ? Listings.List(s->Folder, s->Fd) : nullptr;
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
        HandedOut.Remember(s->Folder, dos, name);
        match = m;
        return true;
    }
}

}  // namespace posix

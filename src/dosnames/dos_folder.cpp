#include "dosnames/dos_folder.h"

#include <algorithm>

#include <dirent.h>
#include <sys/stat.h>

#include "dosnames/dosname.h"
#include "dosnames/folder_names.h"

namespace dosname {

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return names;
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

std::string EntryNamed(const std::vector<std::string>& entries, std::string_view word) {
    if (word.empty()) return {};
    // By DOS name first: a host file may be named like another file's alias.
    dosname::FolderNames folder;
    std::vector<dosname::FolderNames::Id> ids;
    ids.reserve(entries.size());
    for (const std::string& e : entries) ids.push_back(folder.Add(e));
    dosname::FolderNames::Id id = folder.Find(word);
    if (id != dosname::FolderNames::None) return std::string(folder.Host(id));
    for (const std::string& e : entries)
        if (e == word) return e;
    return {};
}

std::string FolderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string LastPart(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string JoinPath(const std::string& folder, const std::string& entry) {
    if (folder.empty() || folder.back() == '/') return folder + entry;
    return folder + "/" + entry;
}

std::string ResolveHostPath(const std::string& word) {
    struct stat st;
    if (word.empty()) return {};
    if (stat(word.c_str(), &st) == 0) return word;
    std::string folder = FolderOf(word);
    std::string entry = EntryNamed(FolderEntries(folder), LastPart(word));
    if (entry.empty()) return {};
    if (word.find('/') == std::string::npos) return entry;
    return JoinPath(folder, entry);
}

}  // namespace dosname

#include "common/dos_folder.h"

#include <algorithm>
#include <cstdlib>

#include <dirent.h>
#include <sys/stat.h>

#include "platform/dosname.h"
#include "platform/folder_names.h"

namespace tools {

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

std::map<std::string, std::string> HandedDownNames() {
    std::map<std::string, std::string> names;
    const char* folder = std::getenv("QUIRNET_FOLDER");
    const char* list = std::getenv("QUIRNET_NAMES");
    struct stat there, here;
    if (!folder || !list || stat(folder, &there) != 0 || stat(".", &here) != 0 || there.st_dev != here.st_dev ||
        there.st_ino != here.st_ino)
        return names;
    // DOS/host pairs joined by "/", which no name holds.
    std::string_view rest(list);
    while (!rest.empty()) {
        std::size_t a = rest.find('/');
        if (a == std::string_view::npos) break;
        std::size_t b = rest.find('/', a + 1);
        if (b == std::string_view::npos) b = rest.size();
        std::string_view dos = rest.substr(0, a), host = rest.substr(a + 1, b - a - 1);
        if (!dos.empty() && !host.empty()) names[dosname::Upper(dos)] = std::string(host);
        rest.remove_prefix(b == rest.size() ? b : b + 1);
    }
    return names;
}

std::string HandedDown(const std::map<std::string, std::string>& names, std::string_view word) {
    if (!dosname::IsShortName(word)) return {};
    auto at = names.find(dosname::Upper(word));
    return at == names.end() ? std::string() : at->second;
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

std::string ResolveHostPath(const std::string& word) {
    struct stat st;
    if (word.empty()) return {};
    if (stat(word.c_str(), &st) == 0) return word;
    std::string folder = FolderOf(word);
    std::string entry = EntryNamed(FolderEntries(folder), LastPart(word));
    if (entry.empty()) return {};
    if (word.find('/') == std::string::npos) return entry;
    return folder == "/" ? "/" + entry : folder + "/" + entry;
}

}  // namespace tools

#include "handoff/handed_names.h"

#include <cstdlib>

#include <sys/stat.h>

#include "dosnames/dosname.h"
#include "handoff/entries.h"

namespace handoff {

std::vector<std::string> NameEntries(const std::string& folder,
                                     const std::vector<std::pair<std::string, std::string>>& pairs) {
    // DOS and host names joined by "/", which no name holds.
    std::string names;
    for (const auto& [dos, host] : pairs) {
        if (!names.empty()) names += '/';
        names += dos + '/' + host;
    }
    if (names.empty()) return {};
    return {std::string(FolderVariable) + '=' + folder, std::string(NamesVariable) + '=' + names};
}

Names ParseNames(std::string_view list) {
    Names names;
    while (!list.empty()) {
        std::size_t a = list.find('/');
        if (a == std::string_view::npos) break;
        std::size_t b = list.find('/', a + 1);
        if (b == std::string_view::npos) b = list.size();
        std::string_view dos = list.substr(0, a), host = list.substr(a + 1, b - a - 1);
        if (!dos.empty() && !host.empty()) names[dosname::Upper(dos)] = std::string(host);
        list.remove_prefix(b == list.size() ? b : b + 1);
    }
    return names;
}

Names ReceivedNames() {
    const char* folder = std::getenv(FolderVariable);
    const char* list = std::getenv(NamesVariable);
    struct stat there, here;
    // The same folder by identity, however either path was written.
    if (!folder || !list || stat(folder, &there) != 0 || stat(".", &here) != 0 || there.st_dev != here.st_dev ||
        there.st_ino != here.st_ino)
        return {};
    return ParseNames(list);
}

std::string HandedDown(const Names& names, std::string_view word) {
    if (!dosname::IsShortName(word)) return {};
    auto at = names.find(dosname::Upper(word));
    return at == names.end() ? std::string() : at->second;
}

void DropNames() {
    unsetenv(FolderVariable);
    unsetenv(NamesVariable);
}

}  // namespace handoff

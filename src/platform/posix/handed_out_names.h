// The DOS names the file service handed out (by a search or a lookup), per host folder,
// with the host files they stood for: what a program started there is told, so that the
// file it opens is the file the shell listed.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace posix {

class HandedOutNames {
public:
    void Remember(const std::string& folder, std::string_view dos, std::string_view host);
    // For each word that is a DOS name handed out in the folder, that name and its host
    // file, as the hand-off's environment entries; none when no word is such a name.
    // Bounded by the words, whatever the folder's size.
    std::vector<std::string> EntriesFor(const std::string& folder, const std::vector<std::string>& words) const;

private:
    std::map<std::string, std::map<std::string, std::string>> ByFolder;
};

}  // namespace posix

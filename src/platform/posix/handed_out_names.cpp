#include "platform/posix/handed_out_names.h"

#include <utility>

#include "dosnames/dosname.h"
#include "handoff/handed_names.h"

namespace posix {

void HandedOutNames::Remember(const std::string& folder, std::string_view dos, std::string_view host) {
    ByFolder[folder][dosname::Upper(dos)] = std::string(host);
}

std::vector<std::string> HandedOutNames::EntriesFor(const std::string& folder,
                                                    const std::vector<std::string>& words) const {
    auto table = ByFolder.find(folder);
    if (table == ByFolder.end()) return {};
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

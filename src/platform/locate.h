// The candidates of LocateFile, in their order, for every file system: the name itself,
// then each ";"-separated directory followed by the name, with a "\" between them unless
// the directory already ends in ":" or "\".
#pragma once

#include <string>
#include <string_view>

#include "platform/text.h"

namespace platform {

// The first candidate that qualifies(candidate) accepts, or empty text.
template <typename Qualifies>
LongText LocateAmong(std::string_view name, std::string_view dirs, Qualifies qualifies) {
    if (qualifies(name)) return LongText(name);
    std::size_t i = 0;
    while (i < dirs.size()) {
        std::size_t j = dirs.find(';', i);
        if (j == std::string_view::npos) j = dirs.size();
        std::string candidate(dirs.substr(i, j - i));
        i = j + 1;
        if (candidate.empty()) continue;
        if (candidate.back() != ':' && candidate.back() != '\\') candidate += '\\';
        candidate += name;
        if (qualifies(std::string_view(candidate))) return LongText(candidate);
    }
    return LongText();
}

}  // namespace platform

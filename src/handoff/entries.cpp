#include "handoff/entries.h"

namespace handoff {

bool IsEntryOf(std::string_view entry, std::string_view variable) {
    return entry.size() > variable.size() && entry.compare(0, variable.size(), variable) == 0 &&
           entry[variable.size()] == '=';
}

bool IsHandOffEntry(std::string_view entry) {
    for (std::string_view own : {FolderVariable, NamesVariable, KeysVariable, PageVariable, ScreenVariable})
        if (IsEntryOf(entry, own)) return true;
    return false;
}

}  // namespace handoff

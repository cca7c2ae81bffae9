// The DOS names the shell handed out in a host folder, for a program it starts there:
// QUIRNET_FOLDER=<folder> and QUIRNET_NAMES=<DOS>/<host>/<DOS>/<host>...
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace handoff {

// Upper-case DOS name -> host name.
using Names = std::map<std::string, std::string>;

// The entries for the names handed out in a host folder, as (DOS name, host name) pairs;
// none for no pairs.
std::vector<std::string> NameEntries(const std::string& folder,
                                     const std::vector<std::pair<std::string, std::string>>& pairs);

// The pairs of a QUIRNET_NAMES value; a pair with an empty side is left out.
Names ParseNames(std::string_view list);
// The names handed down for the working folder; empty when none were given or they are
// another folder's.
Names ReceivedNames();
// The host name a handed-down name stands for, even when that file has gone since; empty
// when the word is none of them.
std::string HandedDown(const Names& names, std::string_view word);
// Takes the names out of this process's environment: they are for one run.
void DropNames();

}  // namespace handoff

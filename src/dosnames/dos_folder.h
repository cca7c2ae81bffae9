// Host files found by the DOS names the shell sees them under, for the programs it starts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dosname {

// The host names of a folder's entries ("." and ".." left out) in byte order; empty when
// the folder cannot be read.
std::vector<std::string> FolderEntries(const std::string& folder);

// The entry that a word names: the entry whose DOS name it is (ignoring case, aliases
// included), else the entry of exactly that host name. Empty when no entry matches.
std::string EntryNamed(const std::vector<std::string>& entries, std::string_view word);

// The host path of a file named by a word that may carry a folder ("music/SONG~1.MOD"):
// the word itself when that exists, else the folder's entry that the last part names.
// Empty when neither exists.
std::string ResolveHostPath(const std::string& word);

// The folder part of a path ("." when it has none) and its last part.
std::string FolderOf(const std::string& path);
std::string LastPart(const std::string& path);
// An entry's path in a folder: "/" + name in the root, the name alone for no folder.
std::string JoinPath(const std::string& folder, const std::string& entry);

}  // namespace dosname

// Host files found by the DOS names the shell sees them under.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

// The host names of a folder's entries ("." and ".." left out) in byte order; empty when
// the folder cannot be read.
std::vector<std::string> FolderEntries(const std::string& folder);

// The entry that a word names: the entry whose DOS name it is (ignoring case, aliases
// included), else the entry of exactly that host name. Empty when no entry matches.
std::string EntryNamed(const std::vector<std::string>& entries, std::string_view word);

// The names the shell handed down for the working folder (QUIRNET_FOLDER, QUIRNET_NAMES),
// upper-case DOS name -> host name; empty when none were given or they are another
// folder's. They go first: they are the files the shell listed.
std::map<std::string, std::string> HandedDownNames();
// The host name a handed-down name stands for, even when that file has gone since;
// empty when the word is none of them.
std::string HandedDown(const std::map<std::string, std::string>& names, std::string_view word);

// The host path of a file named by a word that may carry a folder ("music/SONG~1.MOD"):
// the word itself when that exists, else the folder's entry that the last part names.
// Empty when neither exists.
std::string ResolveHostPath(const std::string& word);

// The folder part of a path ("." when it has none) and its last part.
std::string FolderOf(const std::string& path);
std::string LastPart(const std::string& path);

}  // namespace tools

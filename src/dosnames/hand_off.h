// What the shell hands a program it starts through the program's environment, both ends of
// it: the DOS names it handed out in the working folder, so that the file a program opens is
// the file the shell listed, the keys typed ahead that the shell did not act on, and the page
// its screen shows, for a program that draws over it. Only the shell writes these entries;
// one that reached it from elsewhere is never passed on.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace handoff {

inline constexpr char FolderVariable[] = "QUIRNET_FOLDER";
inline constexpr char NamesVariable[] = "QUIRNET_NAMES";
inline constexpr char KeysVariable[] = "QUIRNET_KEYS";
inline constexpr char PageVariable[] = "QUIRNET_PAGE";

// Whether an environment entry ("NAME=value") is one of these.
bool IsHandOffEntry(std::string_view entry);

// --- Names ---------------------------------------------------------------------------

// Upper-case DOS name -> host name.
using Names = std::map<std::string, std::string>;

// The entries for the names handed out in a host folder, as (DOS name, host name) pairs:
// QUIRNET_FOLDER=<folder> and QUIRNET_NAMES=<DOS>/<host>/<DOS>/<host>..., none for no pairs.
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

// --- Keys typed ahead ----------------------------------------------------------------

// As many keys as the shell's key queue holds.
inline constexpr std::size_t MaxKeys = 15;

// The entry for keys as a keyboard's ReadKey gives them (a byte, or 0 and a scan code),
// in hex: QUIRNET_KEYS=<hex>. Keys past MaxKeys and a 0 without its scan code are left out;
// empty text when no key is left.
std::string KeysEntry(std::string_view keys);
// The key bytes of a QUIRNET_KEYS value; false, with keys empty, for anything the shell
// does not write (odd length, a byte not in hex, more than MaxKeys, a 0 ending it).
bool DecodeKeys(std::string_view value, std::string& keys);
// The keys handed down to this process; empty when there are none or they are damaged.
std::string ReceivedKeys();
// Takes the keys out of this process's environment, so that a program it starts gets none.
void DropKeys();

// --- The shell's page ----------------------------------------------------------------

// Each cell's character and attribute, row by row, in hex.
inline constexpr std::size_t PageDigits = 4 * platform::PageRows * platform::PageColumns;

// The entry for the page on the shell's screen: QUIRNET_PAGE=<PageDigits hex digits>.
std::string PageEntry(const platform::Page& page);
// The page of a QUIRNET_PAGE value; false, with page untouched, for anything but exactly
// PageDigits hex digits.
bool DecodePage(std::string_view value, platform::Page& page);
// The page handed down to this process; false when none came or it is damaged.
bool ReceivedPage(platform::Page& page);
// Takes the page out of this process's environment: it was the screen of this one start.
void DropPage();

}  // namespace handoff

// The keys typed ahead that the shell did not act on, for the program it starts:
// QUIRNET_KEYS=<hex>, the keys as a keyboard's ReadKey gives them (a byte, or
// platform::key::Extended and a scan code).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace handoff {

// As many keys as the shell's key queue holds.
inline constexpr std::size_t MaxKeys = 15;

// The entry for the keys. Keys past MaxKeys and an extended key without its scan code are
// left out; empty text when no key is left.
std::string KeysEntry(std::string_view keys);
// The key bytes of a QUIRNET_KEYS value; false, with keys empty, for anything the shell
// does not write (odd length, a byte not in hex, more than MaxKeys, an extended key's
// first byte ending it).
bool DecodeKeys(std::string_view value, std::string& keys);
// The keys handed down to this process; empty when there are none or they are damaged.
std::string ReceivedKeys();
// Takes the keys out of this process's environment, so that a program it starts gets none.
void DropKeys();

}  // namespace handoff

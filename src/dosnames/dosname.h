// DOS names shared by every file system of the platform: 8.3 name rules and the
// wildcard match of the directory search.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dosname {

// DOS wildcard match of an 8.3 name against a pattern, ignoring letter case: "*" and "?"
// work within base and extension separately, as in a directory search.
bool MatchPattern(std::string_view name, std::string_view pattern);

// Whether the pattern takes every base ("*.ROL"), so that a name's extension decides.
bool MatchesEveryBase(std::string_view pattern);
// The extension the pattern asks for when it has no wildcard in it ("ROL" of "*.rol"),
// empty text for none; false when it has wildcards there.
bool FixedExtension(std::string_view pattern, std::string& ext);

// Upper-cases a to z only.
inline char UpperByte(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
std::string Upper(std::string_view s);

// The characters an 8.3 name is made of: A-Z, 0-9, "_", "-" and "~", in either case.
inline bool IsShortChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '~';
}

// Equal ignoring the case of a to z.
bool SameName(std::string_view a, std::string_view b);

// Whether a host name already is an 8.3 name: base of 1 to 8 and an optional extension of
// 1 to 3 characters that IsShortChar takes.
bool IsShortName(std::string_view name);

}  // namespace dosname

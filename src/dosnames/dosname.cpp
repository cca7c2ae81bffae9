#include "dosnames/dosname.h"

namespace dosname {

namespace {

// The 11-character form of the search: base padded to 8, extension to 3, "*" spread as "?".
std::string Expand(std::string_view s) {
    std::string out(11, ' ');
    std::size_t dot = s.find('.');
    std::string_view base = s.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
    auto fill = [&out](std::string_view part, std::size_t at, std::size_t width) {
        for (std::size_t i = 0, o = 0; i < part.size() && o < width; ++i) {
            if (part[i] == '*') {
                while (o < width) out[at + o++] = '?';
                break;
            }
            out[at + o++] = UpperByte(part[i]);
        }
    };
    fill(base, 0, 8);
    fill(ext, 8, 3);
    return out;
}

}  // namespace

bool MatchPattern(std::string_view name, std::string_view pattern) {
    if (name == "." || name == "..") return pattern == name;
    std::string n = Expand(name), p = Expand(pattern);
    for (std::size_t i = 0; i < 11; ++i)
        if (p[i] != '?' && p[i] != n[i]) return false;
    return true;
}

bool MatchesEveryBase(std::string_view pattern) {
    if (pattern == "." || pattern == "..") return false;
    return Expand(pattern).compare(0, 8, "????????") == 0;
}

bool FixedExtension(std::string_view pattern, std::string& ext) {
    if (pattern == "." || pattern == "..") return false;
    std::string e = Expand(pattern).substr(8);
    if (e.find('?') != std::string::npos) return false;
    while (!e.empty() && e.back() == ' ') e.pop_back();
    ext = e;
    return e.find(' ') == std::string::npos;
}

std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = UpperByte(c);
    return out;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (UpperByte(a[i]) != UpperByte(b[i])) return false;
    return true;
}

bool IsShortName(std::string_view name) {
    std::size_t dot = name.find('.');
    std::string_view base = name.substr(0, dot);
    if (base.empty() || base.size() > 8) return false;
    if (dot != std::string_view::npos) {
        std::string_view ext = name.substr(dot + 1);
        if (ext.empty() || ext.size() > 3) return false;
        for (char c : ext)
            if (!IsShortChar(c)) return false;
    }
    for (char c : base)
        if (!IsShortChar(c)) return false;
    return true;
}

}  // namespace dosname

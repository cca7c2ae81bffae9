#include "dosnames/alias_text.h"

#include <algorithm>

#include "dosnames/dosname.h"

namespace dosname::alias {

namespace {

constexpr std::size_t Npos = std::string_view::npos;

std::size_t DigitCount(unsigned n) {
    std::size_t d = 1;
    while (n >= 10) {
        n /= 10;
        ++d;
    }
    return d;
}

}  // namespace

std::size_t PartInto(std::string_view s, std::size_t max, char* out) {
    std::size_t n = 0;
    bool inWide = false;
    for (std::size_t i = 0; i < s.size() && n < max; ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        bool continuation = (c & 0xC0) == 0x80;
        if (continuation && inWide) continue;
        inWide = c >= 0x80;
        if (c == ' ' || c == '.') continue;
        out[n++] = IsShortChar(s[i]) ? UpperByte(s[i]) : '_';
    }
    return n;
}

std::string Part(std::string_view s, std::size_t max) {
    char buf[8];
    return std::string(buf, PartInto(s, max < 8 ? max : 8, buf));
}

Parts PartsOf(std::string_view host) {
    std::size_t start = host.find_first_not_of('.');
    std::string_view rest = start == Npos ? std::string_view() : host.substr(start);
    std::size_t dot = rest.rfind('.');
    Parts p;
    p.Base = Part(rest.substr(0, dot), 6);
    if (p.Base.empty()) p.Base.push_back('_');
    if (dot != Npos) {
        p.Ext = Part(rest.substr(dot + 1), 3);
        p.HostBase = host.substr(0, start + dot);
    } else {
        p.HostBase = host;
    }
    return p;
}

std::string ExtensionOf(std::string_view host) {
    if (IsShortName(host)) {
        std::size_t dot = host.find('.');
        return dot == Npos ? std::string() : Upper(host.substr(dot + 1));
    }
    std::size_t start = host.find_first_not_of('.');
    if (start == Npos) return std::string();
    std::string_view rest = host.substr(start);
    std::size_t dot = rest.rfind('.');
    return dot == Npos ? std::string() : Part(rest.substr(dot + 1), 3);
}

std::string UnpackBase(std::uint64_t key) {
    std::string s;
    for (int i = 0; i < 8; ++i) {
        char c = static_cast<char>((key >> (56 - 8 * i)) & 0xFF);
        if (!c) break;
        s += c;
    }
    return s;
}

void PrefixRange(std::string_view prefix, std::uint64_t& low, std::uint64_t& high) {
    low = PackBase(prefix);
    std::size_t bits = 8 * (8 - prefix.size());
    high = low | (bits >= 64 ? ~0ULL : ((1ULL << bits) - 1));
}

void AliasKeys(std::string_view host, std::uint64_t& base, std::uint32_t& ext) {
    std::size_t start = host.find_first_not_of('.');
    std::string_view rest = start == Npos ? std::string_view() : host.substr(start);
    std::size_t dot = rest.rfind('.');
    char b[8], e[8];
    std::size_t bn = PartInto(rest.substr(0, dot), 6, b);
    if (bn == 0) b[bn++] = '_';
    std::size_t en = dot == Npos ? 0 : PartInto(rest.substr(dot + 1), 3, e);
    base = PackBase(std::string_view(b, bn));
    ext = PackExtension(std::string_view(e, en));
}

std::uint32_t ShortExtensionKey(std::string_view host) {
    std::size_t dot = host.find('.');
    char e[3];
    std::size_t n = 0;
    if (dot != Npos)
        for (std::size_t i = dot + 1; i < host.size() && n < 3; ++i) e[n++] = UpperByte(host[i]);
    return PackExtension(std::string_view(e, n));
}

std::size_t KeptBase(unsigned number) {
    std::size_t d = DigitCount(number);
    return d < 7 ? 7 - d : 0;
}

std::string AliasText(const std::string& base, unsigned number, const std::string& ext) {
    std::string alias = base.substr(0, std::min(KeptBase(number), base.size()));
    alias += '~';
    alias += std::to_string(number);
    if (!ext.empty()) {
        alias += '.';
        alias += ext;
    }
    return alias;
}

}  // namespace dosname::alias

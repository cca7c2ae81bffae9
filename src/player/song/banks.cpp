#include "player/song/banks.h"

#include <algorithm>
#include <cstring>

#include "dosnames/dosname.h"

namespace player {

namespace {

unsigned U16(const Bytes& b, std::size_t at) { return b[at] | (b[at + 1] << 8); }
unsigned long U32(const Bytes& b, std::size_t at) {
    return U16(b, at) | (static_cast<unsigned long>(U16(b, at + 2)) << 16);
}

constexpr std::size_t BnkHeader = 28, BnkName = 12, BnkRecord = 30;

std::string NameAt(const Bytes& b, std::size_t at, std::size_t length) {
    std::string s;
    for (std::size_t i = 0; i < length && b[at + i]; ++i) s += static_cast<char>(b[at + i]);
    return s;
}

}  // namespace

bool IsBnk(const Bytes& b) {
    if (b.size() < BnkHeader || b[0] != 1 || b[1] != 0 || std::memcmp(&b[2], "ADLIB-", 6) != 0) return false;
    unsigned used = U16(b, 8);
    unsigned long names = U32(b, 12), data = U32(b, 16);
    return names <= b.size() && used * BnkName <= b.size() - names && data <= b.size();
}

std::vector<std::string> BnkNames(const Bytes& b) {
    std::vector<std::string> out;
    if (!IsBnk(b)) return out;
    unsigned used = U16(b, 8);
    std::size_t names = U32(b, 12), data = U32(b, 16);
    for (unsigned i = 0; i < used; ++i) {
        std::size_t at = names + i * BnkName;
        // An entry whose record lies outside the file holds no instrument.
        if (data + (U16(b, at) + 1ul) * BnkRecord > b.size()) continue;
        out.push_back(NameAt(b, at + 3, 9));
    }
    return out;
}

bool IsSnd(const Bytes& b) {
    if (b.size() < 6 || b[0] != 1 || b[1] != 0) return false;
    unsigned n = U16(b, 2), offset = U16(b, 4);
    return n > 0 && offset == 6 + 9 * n && b.size() >= offset + 56ul * n;
}

std::vector<std::string> MissingInstruments(const std::vector<std::string>& used,
                                            const std::vector<std::string>& inBank) {
    std::vector<std::string> missing;
    for (const std::string& name : used) {
        bool found = false;
        for (const std::string& b : inBank) found = found || dosname::SameName(b, name);
        for (const std::string& m : missing) found = found || dosname::SameName(m, name);
        if (!found && !name.empty()) missing.push_back(name);
    }
    return missing;
}

std::vector<unsigned> MissingTimbres(const std::vector<unsigned>& used, const std::vector<std::string>& timbres) {
    std::vector<unsigned> missing;
    for (unsigned n : used) {
        bool lacking = n >= timbres.size() || timbres[n].rfind("[N/A] ", 0) == 0;
        bool listed = std::find(missing.begin(), missing.end(), n) != missing.end();
        if (lacking && !listed) missing.push_back(n);
    }
    return missing;
}

}  // namespace player

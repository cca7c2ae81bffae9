#include "platform/vt/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace vt {

namespace {

// The printable ASCII range 32..126 is its own glyph; the rest are listed here.
constexpr char32_t LowGlyphs[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

constexpr char32_t House = 0x2302;  // 127

constexpr char32_t HighGlyphs[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 128
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 144
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 160
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 176
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 192
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 208
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 224
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 240
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Characters people type for a glyph that Unicode also spells another way.
constexpr std::pair<char32_t, std::uint8_t> Alternatives[] = {
    {0x03B2, 225},  // beta for sharp s
    {0x03BC, 230},  // mu for micro
    {0x2126, 234},  // ohm for omega
    {0x2211, 228},  // n-ary sum for sigma
    {0x00F8, 237},  // o with stroke for phi
    {0x2205, 237},  // empty set for phi
    {0x2208, 238},  // element of for epsilon
};

struct Reverse {
    std::array<std::pair<char32_t, std::uint8_t>, 128> Entries{};
    constexpr Reverse() {
        for (int i = 0; i < 128; ++i) Entries[i] = {HighGlyphs[i], static_cast<std::uint8_t>(128 + i)};
        std::sort(Entries.begin(), Entries.end());
    }
};

const Reverse& ReverseTable() {
    static const Reverse table;
    return table;
}

}  // namespace

char32_t Cp437Glyph(std::uint8_t ch) {
    if (ch < 32) return LowGlyphs[ch];
    if (ch < 127) return ch;
    if (ch == 127) return House;
    return HighGlyphs[ch - 128];
}

int Cp437FromUnicode(char32_t character) {
    if (character < 0x80) return -1;
    const auto& entries = ReverseTable().Entries;
    auto it = std::lower_bound(entries.begin(), entries.end(), std::pair<char32_t, std::uint8_t>{character, 0});
    if (it != entries.end() && it->first == character) return it->second;
    for (const auto& [alternative, byte] : Alternatives)
        if (alternative == character) return byte;
    return -1;
}

std::size_t EncodeUtf8(char32_t c, char* out) {
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c >= 0xD800 && c <= 0xDFFF) return 0;
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    if (c > 0x10FFFF) return 0;
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

bool Utf8Reader::Start(std::uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF) {
        Value = lead & 0x1F;
        ContinuationsLeft = 1;
        Smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        Value = lead & 0x0F;
        ContinuationsLeft = 2;
        Smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        Value = lead & 0x07;
        ContinuationsLeft = 3;
        Smallest = 0x10000;
    } else {
        return false;  // a stray continuation or a byte UTF-8 never uses
    }
    return true;
}

Utf8Reader::Step Utf8Reader::Next(std::uint8_t byte) {
    if ((byte & 0xC0) != 0x80) return Step::Broken;
    Value = (Value << 6) | (byte & 0x3F);
    return --ContinuationsLeft > 0 ? Step::More : Step::Done;
}

bool Utf8Reader::Valid() const {
    return ContinuationsLeft == 0 && Value >= Smallest && Value <= 0x10FFFF && !(Value >= 0xD800 && Value <= 0xDFFF);
}

std::string Cp437FromUtf8(std::string_view utf8) {
    std::string out;
    const auto put = [&out](char32_t ch) {
        if (ch < 0x20) {
            out += ' ';
        } else if (ch < 0x7F) {
            out += static_cast<char>(ch);
        } else {
            const int byte = Cp437FromUnicode(ch);
            out += byte > 0 ? static_cast<char>(byte) : '?';
        }
    };
    Utf8Reader reader;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<std::uint8_t>(utf8[i++]);
        if (lead < 0x80) {
            put(lead);
            continue;
        }
        if (!reader.Start(lead)) {
            out += '?';
            continue;
        }
        Utf8Reader::Step step = Utf8Reader::Step::More;
        while (step == Utf8Reader::Step::More && i < utf8.size()) {
            step = reader.Next(static_cast<std::uint8_t>(utf8[i]));
            if (step != Utf8Reader::Step::Broken) ++i;
        }
        if (step == Utf8Reader::Step::Done && reader.Valid())
            put(reader.Character());
        else
            out += '?';  // cut short, broken off or no character: the next byte starts afresh
    }
    return out;
}

}  // namespace vt

// Fixed-capacity text: every text value has a maximum length fixed where it is
// declared; assigning a longer value keeps its first characters, silently.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

template <std::size_t N>
struct Text {
    static_assert(N >= 1 && N <= 255, "a text holds at most 255 characters");
    static constexpr std::size_t Capacity = N;

    std::uint8_t Len = 0;
    char Data[N] = {};

    Text() = default;
    Text(std::string_view s) { Assign(s); }                                        // NOLINT: texts convert like strings
    Text(const char* s) { Assign(s ? std::string_view(s) : std::string_view()); }  // NOLINT

    void Assign(std::string_view s) {
        Len = static_cast<std::uint8_t>(s.size() < N ? s.size() : N);
        std::memcpy(Data, s.data(), Len);
    }
    Text& operator=(std::string_view s) {
        Assign(s);
        return *this;
    }
    Text& operator=(const char* s) {
        Assign(s ? std::string_view(s) : std::string_view());
        return *this;
    }

    // Appending past the capacity drops what does not fit.
    Text& Append(std::string_view s) {
        std::size_t room = N - Len;
        std::size_t n = s.size() < room ? s.size() : room;
        std::memcpy(Data + Len, s.data(), n);
        Len = static_cast<std::uint8_t>(Len + n);
        return *this;
    }
    Text& Append(char c) { return Append(std::string_view(&c, 1)); }
    template <std::size_t M>
    Text& Append(const Text<M>& t) {
        return Append(t.View());
    }

    std::string_view View() const { return std::string_view(Data, Len); }
    operator std::string_view() const { return View(); }  // NOLINT
    std::string Str() const { return std::string(Data, Len); }
    std::size_t Length() const { return Len; }
    bool Empty() const { return Len == 0; }
    unsigned char At(std::size_t i) const { return static_cast<unsigned char>(Data[i]); }
};

using NameText = Text<12>;   // an entry name
using PathText = Text<79>;   // paths and working texts
using LongText = Text<255>;  // everything else

// Every byte from a to z becomes its upper-case letter; nothing else changes.
template <std::size_t N>
void UpperCase(Text<N>& text) {
    for (std::size_t i = 0; i < text.Len; ++i)
        if (text.Data[i] >= 'a' && text.Data[i] <= 'z') text.Data[i] = static_cast<char>(text.Data[i] - 32);
}

// Byte by byte as unsigned codes; where all compared bytes agree the shorter is smaller.
inline int CompareText(std::string_view a, std::string_view b) {
    std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

template <std::size_t N, std::size_t M>
bool operator==(const Text<N>& a, const Text<M>& b) {
    return CompareText(a.View(), b.View()) == 0;
}
template <std::size_t N>
bool operator==(const Text<N>& a, std::string_view b) {
    return CompareText(a.View(), b) == 0;
}
template <std::size_t N>
bool operator==(const Text<N>& a, const char* b) {
    return CompareText(a.View(), std::string_view(b)) == 0;
}

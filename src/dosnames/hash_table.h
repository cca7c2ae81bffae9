// The name index's hash tables: open addressing over 32-bit hashes with a 32-bit value
// each, sized to what they will hold. A slot holds hash << 32 | (value + 1), 0 when empty;
// the caller tells entries of one hash apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace dosname {

struct HashTable {
    static constexpr std::uint32_t None = 0xFFFFFFFFu;

    std::vector<std::uint64_t> Slots;
    std::size_t Used = 0;

    // The value of the first entry of this hash that same(value) accepts, or None.
    template <typename Same>
    std::uint32_t Find(std::uint32_t hash, Same same) const {
        if (Slots.empty()) return None;
        for (std::size_t i = Home(hash); Slots[i]; i = i + 1 == Slots.size() ? 0 : i + 1)
            if (static_cast<std::uint32_t>(Slots[i] >> 32) == hash) {
                std::uint32_t value = static_cast<std::uint32_t>(Slots[i]) - 1;
                if (same(value)) return value;
            }
        return None;
    }

    // Room for count entries without growing.
    void Reserve(std::size_t count) {
        std::size_t size = count + count / 4 + 8;
        if (size <= Slots.size()) return;
        std::vector<std::uint64_t> old;
        old.swap(Slots);
        Slots.assign(size, 0);
        for (std::uint64_t s : old) {
            if (!s) continue;
            std::size_t i = Home(static_cast<std::uint32_t>(s >> 32));
            while (Slots[i]) i = i + 1 == Slots.size() ? 0 : i + 1;
            Slots[i] = s;
        }
    }

    void Insert(std::uint32_t hash, std::uint32_t value) {
        if ((Used + 1) * 5 > Slots.size() * 4) Reserve(2 * Used + 64);
        std::size_t i = Home(hash);
        while (Slots[i]) i = i + 1 == Slots.size() ? 0 : i + 1;
        Slots[i] = static_cast<std::uint64_t>(hash) << 32 | (static_cast<std::uint64_t>(value) + 1);
        ++Used;
    }

private:
    std::size_t Home(std::uint32_t hash) const {
        return static_cast<std::size_t>((static_cast<std::uint64_t>(hash) * Slots.size()) >> 32);
    }
};

// FNV-1a of the bytes.
inline std::uint32_t HashText(std::string_view s) {
    std::uint32_t h = 2166136261u;
    for (char c : s) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h;
}

}  // namespace dosname

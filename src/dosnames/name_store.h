// The host names of one folder, compactly: records of a head (the length, and whether the
// name is an 8.3 name) and the bytes, in blocks that grow from small to 64 KiB, so that a
// small folder holds little and a name's place is its handle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace dosname {

class NameStore {
public:
    // A name's place: its block << 16 | its offset there; stable for the life of the store.
    using Id = std::uint32_t;
    static constexpr Id None = 0xFFFFFFFFu;

    // Host names have at most 255 bytes; a longer one (a test's) is cut to fit a block.
    Id Add(std::string_view host);
    std::size_t Count() const { return Names; }
    // How many of them are 8.3 names.
    std::size_t ShortCount() const { return ShortTotal; }

    std::string_view Host(Id id) const {
        const unsigned char* at = Record(id);
        const char* text = reinterpret_cast<const char*>(at);
        if (at[0] < ShortHead) return std::string_view(text + 1, at[0]);
        if (at[0] < WideHead) return std::string_view(text + 1, at[0] - ShortHead);
        return std::string_view(text + 3, at[1] | static_cast<std::size_t>(at[2]) << 8);
    }
    bool IsShort(Id id) const {
        const unsigned char head = Record(id)[0];
        return head >= ShortHead && head < WideHead;
    }

    // The names in the order added: Begin, then After each, until None.
    Id Begin() const { return Names ? 0 : None; }
    Id After(Id id) const;

private:
    // The head byte: a name of fewer than ShortHead bytes that needs an alias has its
    // length; an 8.3 name has ShortHead + its length; any other name has WideHead, and its
    // length in the two bytes after.
    static constexpr unsigned ShortHead = 0xF0, WideHead = 0xFD;
    static constexpr std::size_t MaxBlock = 1 << 16;
    static std::size_t HeadSize(std::size_t length, bool isShort) { return isShort || length < ShortHead ? 1 : 3; }

    const unsigned char* Record(Id id) const {
        return reinterpret_cast<const unsigned char*>(Blocks[id >> 16].get() + (id & 0xFFFF));
    }

    std::vector<std::unique_ptr<char[]>> Blocks;
    std::vector<std::uint32_t> BlockUsed, BlockSize;
    std::size_t Names = 0, ShortTotal = 0;
};

}  // namespace dosname

#include "dosnames/name_store.h"

#include <algorithm>
#include <cstring>

#include "dosnames/dosname.h"

namespace dosname {

NameStore::Id NameStore::Add(std::string_view host) {
    if (host.size() + 3 > MaxBlock) host = host.substr(0, MaxBlock - 3);
    const bool isShort = IsShortName(host);
    const std::size_t head = HeadSize(host.size(), isShort);
    if (Blocks.empty() || BlockUsed.back() + head + host.size() > BlockSize.back()) {
        std::size_t size = Blocks.empty() ? 1024 : std::min<std::size_t>(MaxBlock, BlockSize.back() * 2u);
        while (size < head + host.size()) size *= 2;
        Blocks.emplace_back(new char[size]);
        BlockUsed.push_back(0);
        BlockSize.push_back(static_cast<std::uint32_t>(size));
    }
    Id id = static_cast<Id>((Blocks.size() - 1) << 16 | BlockUsed.back());
    unsigned char* at = reinterpret_cast<unsigned char*>(Blocks.back().get() + BlockUsed.back());
    if (isShort) {
        at[0] = static_cast<unsigned char>(ShortHead + host.size());
    } else if (head == 1) {
        at[0] = static_cast<unsigned char>(host.size());
    } else {
        at[0] = WideHead;
        at[1] = static_cast<unsigned char>(host.size() & 0xFF);
        at[2] = static_cast<unsigned char>(host.size() >> 8);
    }
    std::memcpy(at + head, host.data(), host.size());
    BlockUsed.back() += static_cast<std::uint32_t>(head + host.size());
    ++Names;
    if (isShort) ++ShortTotal;
    return id;
}

NameStore::Id NameStore::After(Id id) const {
    std::size_t block = id >> 16;
    std::size_t length = Host(id).size();
    std::size_t next = (id & 0xFFFF) + HeadSize(length, IsShort(id)) + length;
    if (next < BlockUsed[block]) return static_cast<Id>(block << 16 | next);
    if (block + 1 < Blocks.size()) return static_cast<Id>((block + 1) << 16);
    return None;
}

}  // namespace dosname

// The aliases of a group, numbered lazily in byte order of their host names.
#include "dosnames/folder_names.h"

#include <algorithm>

#include "dosnames/alias_text.h"

namespace dosname {

bool FolderNames::Taken::Has(unsigned number, std::uint32_t ext) const {
    auto it = ByExt.find(ext);
    return it != ByExt.end() && number < it->second.size() && it->second[number];
}

void FolderNames::Taken::Set(unsigned number, std::uint32_t ext) {
    std::vector<bool>& bits = ByExt[ext];
    if (bits.size() <= number) bits.resize(std::max<std::size_t>(number + 1, bits.size() * 2), false);
    bits[number] = true;
}

bool FolderNames::AliasFree(std::size_t group, const Taken& taken, const std::string& base, unsigned number,
                            const std::string& ext) {
    if (taken.Has(number, alias::PackExtension(ext))) return false;
    if (ShortNamed(alias::AliasText(base, number, ext)) != None) return false;
    std::size_t keep = alias::KeptBase(number);
    if (keep >= base.size()) return true;
    // A shortened base can meet a smaller base's alias: the smaller one keeps it.
    std::uint64_t low, high;
    alias::PrefixRange(std::string_view(base).substr(0, keep), low, high);
    auto first = std::lower_bound(Groups.begin(), Groups.end(), low,
                                  [](const Group& g, std::uint64_t k) { return g.Key < k; });
    for (std::size_t g = static_cast<std::size_t>(first - Groups.begin()); g < group && Groups[g].Key <= high; ++g) {
        NumberAll(g);
        if (NumberingOf(g).Claimed.Has(number, alias::PackExtension(ext))) return false;
    }
    return true;
}

std::string_view FolderNames::MemberHost(std::size_t group, std::uint32_t at) const {
    return Host(Members[MemberStart[group] + at]);
}

FolderNames::Numbering& FolderNames::NumberingOf(std::size_t g) {
    if (Groups[g].NumberingAt != None) return Numberings[Groups[g].NumberingAt];
    Groups[g].NumberingAt = static_cast<std::uint32_t>(Numberings.size());
    Numbering& work = Numberings.emplace_back();
    const std::uint32_t size = MemberStart[g + 1] - MemberStart[g];
    work.Number.assign(size, 0);
    work.Heap.resize(size);
    for (std::uint32_t i = 0; i < size; ++i) work.Heap[i] = i;
    std::make_heap(work.Heap.begin(), work.Heap.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return MemberHost(g, b) < MemberHost(g, a); });
    return work;
}

std::uint32_t FolderNames::InByteOrder(std::size_t g, Numbering& work, std::size_t ahead) {
    auto later = [&](std::uint32_t a, std::uint32_t b) { return MemberHost(g, b) < MemberHost(g, a); };
    while (work.Ahead.size() <= ahead) {
        if (work.Heap.empty()) return None;
        std::pop_heap(work.Heap.begin(), work.Heap.end(), later);
        work.Ahead.push_back(work.Heap.back());
        work.Heap.pop_back();
    }
    return work.Ahead[ahead];
}

std::vector<std::pair<std::uint32_t, std::string>> FolderNames::Siblings(std::size_t g, Numbering& work,
                                                                         std::uint32_t at) {
    // The names of the same host base follow in byte order among those that begin with it;
    // the first of each extension shares the number of the name at `at`.
    alias::Parts p = alias::PartsOf(MemberHost(g, at));
    std::vector<std::pair<std::uint32_t, std::string>> siblings{{at, p.Ext}};
    const std::size_t hb = p.HostBase.size();
    for (std::size_t ahead = work.AheadAt;; ++ahead) {
        std::uint32_t j = InByteOrder(g, work, ahead);
        if (j == None) break;
        std::string_view other = MemberHost(g, j);
        if (other.compare(0, hb, p.HostBase) != 0) break;  // past the names that begin with it
        if (other.size() == hb || other[hb] != '.' || work.Number[j] ||
            other.find('.', hb + 1) != std::string_view::npos)
            continue;
        std::string ext = alias::PartsOf(other).Ext;
        bool seen = false;
        for (const auto& s : siblings) seen = seen || s.second == ext;
        if (!seen) siblings.emplace_back(j, ext);
    }
    return siblings;
}

bool FolderNames::NumberNext(std::size_t g) {
    Numbering& work = NumberingOf(g);
    // The next member in byte order that no sibling numbered already.
    std::uint32_t at;
    do {
        at = InByteOrder(g, work, work.AheadAt);
        if (at == None) return false;
        ++work.AheadAt;
    } while (work.Number[at]);
    if (work.AheadAt == work.Ahead.size()) {
        work.Ahead.clear();
        work.AheadAt = 0;
    }
    const std::string base = alias::UnpackBase(Groups[g].Key);
    auto start = [&](std::uint32_t ext) {
        auto it = work.FirstFree.find(ext);
        return it == work.FirstFree.end() ? 1u : it->second;
    };
    const std::vector<std::pair<std::uint32_t, std::string>> siblings = Siblings(g, work, at);
    unsigned n = 1;
    for (const auto& s : siblings) n = std::max(n, start(alias::PackExtension(s.second)));
    for (;; ++n) {
        bool all = true;
        for (const auto& s : siblings) all = all && AliasFree(g, work.Claimed, base, n, s.second);
        if (all) break;
    }
    for (const auto& s : siblings) {
        const std::uint32_t ext = alias::PackExtension(s.second);
        work.Number[s.first] = n;
        work.Claimed.Set(n, ext);
        if (start(ext) == n) work.FirstFree[ext] = n + 1;
    }
    return true;
}

void FolderNames::NumberAll(std::size_t g) {
    if (NumberingOf(g).Done) return;
    while (NumberNext(g)) {
    }
    Numbering& work = NumberingOf(g);
    work.Done = true;
    work.Heap = {};
    work.Ahead = {};
    work.ByAlias.reserve(work.Number.size());
    for (std::uint32_t i = 0; i < work.Number.size(); ++i) {
        Id id = Members[MemberStart[g] + i];
        work.ByAlias.emplace_back(alias::AliasKey(work.Number[i], alias::PartsOf(Host(id)).Ext), id);
    }
    std::sort(work.ByAlias.begin(), work.ByAlias.end());
}

}  // namespace dosname

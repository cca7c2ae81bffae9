// The aliases of a group, numbered lazily in byte order of their host names. Each name
// costs a heap step, its share of its host base's run and a few look-ups, so a folder of
// any size is numbered in O(n log n).
#include "dosnames/folder_names.h"

#include <algorithm>

#include "dosnames/alias_text.h"

namespace dosname {

namespace {

// The kind of the one name of a host base without a dot ("a b" beside "a b.mus"): it takes
// part as the name numbered, never as a sibling.
constexpr std::uint32_t NoDotExt = 0xFFFFFFFFu;

}  // namespace

unsigned FolderNames::FirstFree(std::size_t group, Numbering& work, const std::string& base, const std::string& ext,
                                unsigned n) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> passed;  // shortened to the answer at the end
    while (true) {
        const std::size_t keep = alias::KeptBase(n);
        const std::string_view kept = std::string_view(base).substr(0, std::min(keep, base.size()));
        // A shortened base can meet a smaller base's alias: the smaller one keeps it, so every
        // smaller group that shortens to the same is numbered first, once for each length kept.
        // No larger group can hold one yet: it would have numbered this one first.
        if (keep < base.size() && !(work.SmallerNumbered & (1u << keep))) {
            work.SmallerNumbered |= 1u << keep;
            std::uint64_t low, high;
            alias::PrefixRange(kept, low, high);
            auto first = std::lower_bound(Groups.begin(), Groups.end(), low,
                                          [](const Group& g, std::uint64_t k) { return g.Key < k; });
            for (std::size_t g = static_cast<std::size_t>(first - Groups.begin()); g < group && Groups[g].Key <= high;
                 ++g)
                NumberAll(g);
        }
        const std::pair<std::uint64_t, std::uint64_t> key{alias::PackBase(kept), alias::AliasKey(n, ext)};
        auto taken = TakenAliases.find(key);
        if (taken == TakenAliases.end()) {
            if (ShortNamed(alias::AliasText(base, n, ext)) == None) break;
            taken = TakenAliases.emplace(key, n + 1).first;
        }
        passed.push_back(key);
        n = taken->second;
    }
    for (const auto& key : passed) TakenAliases[key] = n;
    return n;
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

    // The runs of one host base and their kinds of extension.
    struct Key {
        std::string_view HostBase;
        std::uint32_t Ext;
    };
    std::vector<Key> keys(size);
    for (std::uint32_t i = 0; i < size; ++i) {
        alias::Parts p = alias::PartsOf(MemberHost(g, i));
        const bool noDot = p.HostBase.size() == MemberHost(g, i).size();
        keys[i] = {p.HostBase, noDot ? NoDotExt : alias::PackExtension(p.Ext)};
    }
    work.ByBase = work.Heap;
    std::sort(work.ByBase.begin(), work.ByBase.end(), [&](std::uint32_t a, std::uint32_t b) {
        if (keys[a].HostBase != keys[b].HostBase) return keys[a].HostBase < keys[b].HostBase;
        if (keys[a].Ext != keys[b].Ext) return keys[a].Ext < keys[b].Ext;
        return MemberHost(g, a) < MemberHost(g, b);
    });
    work.RunOf.assign(size, 0);
    for (std::uint32_t i = 0; i < size; ++i) {
        const Key& k = keys[work.ByBase[i]];
        const bool newRun = i == 0 || keys[work.ByBase[i - 1]].HostBase != k.HostBase;
        if (newRun) {
            work.RunStart.push_back(static_cast<std::uint32_t>(work.Kinds.size()));
            work.RunLive.push_back(0);
        }
        if (newRun || keys[work.ByBase[i - 1]].Ext != k.Ext) {
            work.Kinds.push_back({i, i + 1, k.Ext == NoDotExt ? 0 : k.Ext, k.Ext == NoDotExt});
            ++work.RunLive.back();
        } else {
            work.Kinds.back().End = i + 1;
        }
        work.RunOf[work.ByBase[i]] = static_cast<std::uint32_t>(work.RunStart.size() - 1);
    }
    return work;
}

std::vector<std::pair<std::uint32_t, std::string>> FolderNames::Siblings(Numbering& work, std::size_t g,
                                                                         std::uint32_t at) {
    alias::Parts p = alias::PartsOf(MemberHost(g, at));
    const std::uint32_t atExt = alias::PackExtension(p.Ext);
    std::vector<std::pair<std::uint32_t, std::string>> siblings{{at, p.Ext}};
    const std::uint32_t run = work.RunOf[at];
    Numbering::Kind* kinds = work.Kinds.data() + work.RunStart[run];
    std::uint32_t& live = work.RunLive[run];
    for (std::uint32_t k = 0; k < live;) {
        Numbering::Kind& kind = kinds[k];
        while (kind.Next < kind.End && (work.Number[work.ByBase[kind.Next]] || work.ByBase[kind.Next] == at))
            ++kind.Next;
        if (kind.Next == kind.End) {
            std::swap(kind, kinds[--live]);  // every member of it is numbered: out of the run
            continue;
        }
        if (!kind.NoDot && kind.Ext != atExt) {
            const std::uint32_t j = work.ByBase[kind.Next];
            siblings.emplace_back(j, alias::PartsOf(MemberHost(g, j)).Ext);
        }
        ++k;
    }
    return siblings;
}

bool FolderNames::NumberNext(std::size_t g) {
    Numbering& work = NumberingOf(g);
    // The next member in byte order that no sibling numbered already.
    auto later = [&](std::uint32_t a, std::uint32_t b) { return MemberHost(g, b) < MemberHost(g, a); };
    std::uint32_t at;
    do {
        if (work.Heap.empty()) return false;
        std::pop_heap(work.Heap.begin(), work.Heap.end(), later);
        at = work.Heap.back();
        work.Heap.pop_back();
    } while (work.Number[at]);
    const std::string base = alias::UnpackBase(Groups[g].Key);
    const std::vector<std::pair<std::uint32_t, std::string>> siblings = Siblings(work, g, at);
    // The least number free for every extension of the host base.
    unsigned n = 1;
    for (bool moved = true; moved;) {
        moved = false;
        for (const auto& s : siblings) {
            unsigned free = FirstFree(g, work, base, s.second, n);
            moved = moved || free != n;
            n = free;
        }
    }
    const std::string_view kept = std::string_view(base).substr(0, std::min(alias::KeptBase(n), base.size()));
    for (const auto& s : siblings) {
        work.Number[s.first] = n;
        TakenAliases.emplace(std::make_pair(alias::PackBase(kept), alias::AliasKey(n, s.second)), n + 1);
    }
    return true;
}

void FolderNames::NumberAll(std::size_t g) {
    if (NumberingOf(g).Done) return;
    while (NumberNext(g)) {}
    Numbering& work = NumberingOf(g);
    work.Done = true;
    work.Heap = {};
    work.ByBase = {};
    work.RunOf = {};
    work.Kinds = {};
    work.RunStart = {};
    work.RunLive = {};
    work.ByAlias.reserve(work.Number.size());
    for (std::uint32_t i = 0; i < work.Number.size(); ++i) {
        Id id = Members[MemberStart[g] + i];
        work.ByAlias.emplace_back(alias::AliasKey(work.Number[i], alias::PartsOf(Host(id)).Ext), id);
    }
    std::sort(work.ByAlias.begin(), work.ByAlias.end());
}

}  // namespace dosname

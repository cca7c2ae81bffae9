#include "dosnames/folder_names.h"

#include <algorithm>

#include "dosnames/alias_text.h"
#include "dosnames/dosname.h"

namespace dosname {

namespace {

constexpr std::size_t Npos = std::string_view::npos;

bool HasLowerCase(std::string_view s) {
    for (char c : s)
        if (c >= 'a' && c <= 'z') return true;
    return false;
}

}  // namespace

FolderNames::Id FolderNames::Add(std::string_view host) {
    Indexed = false;
    return Store.Add(host);
}

bool FolderNames::IsTwin(Id id) const { return std::binary_search(Twins.begin(), Twins.end(), id); }

FolderNames::Id FolderNames::ShortNamed(std::string_view upper) {
    // Built at the first question: a search of 8.3 names asks none.
    if (!ShortsBuilt) {
        ShortsBuilt = true;
        Shorts.Reserve(Store.ShortCount());
        for (Id id = Store.Begin(); id != None; id = Store.After(id))
            if (Store.IsShort(id) && (Twins.empty() || !IsTwin(id))) Shorts.Insert(HashText(Upper(Host(id))), id);
    }
    return Shorts.Find(HashText(upper), [&](Id id) { return SameName(Host(id), upper); });
}

// The alias bases met so far, each given its group in order of appearance.
struct FolderNames::GroupKeys {
    HashTable Slots;                  // alias base -> group
    std::vector<std::uint64_t> Keys;  // by order of appearance

    std::uint32_t For(std::uint64_t key) {
        // Bases differ in their last bytes mostly: mixed, so that the table's slots (its
        // high bits) spread them.
        std::uint64_t m = key * 0x9E3779B97F4A7C15ull;
        std::uint32_t h = static_cast<std::uint32_t>((m ^ (m >> 29)) >> 32);
        std::uint32_t g = Slots.Find(h, [&](std::uint32_t v) { return Keys[v] == key; });
        if (g == None) {
            g = static_cast<std::uint32_t>(Keys.size());
            Keys.push_back(key);
            Slots.Insert(h, g);
        }
        return g;
    }
};

void FolderNames::Index() {
    if (Indexed) return;
    Indexed = true;
    Shorts = HashTable();
    ShortsBuilt = false;
    ExtCount.clear();
    Twins.clear();
    Groups.clear();
    Numberings.clear();
    TakenAliases.clear();
    Members.clear();
    MemberStart.clear();

    GroupKeys groups;
    std::vector<std::uint32_t> groupOf;  // of each alias name, in the order added
    ReadNames(groups, groupOf);
    AddTwinsSiblings();
    std::vector<std::uint32_t> twinGroup;
    for (Id t : Twins) twinGroup.push_back(groups.For(alias::PackBase(alias::PartsOf(Host(t)).Base)));
    GroupMembers(groups, groupOf, twinGroup);
}

void FolderNames::ReadNames(GroupKeys& groups, std::vector<std::uint32_t>& groupOf) {
    // One pass: every name that needs an alias counted under its alias base, the 8.3 names
    // with a small letter into a table by their upper-case text. Two names alike but for
    // letter case (case twins) hold a small letter between them, so the rest need no table.
    HashTable lower;
    groupOf.reserve(Store.Count() - Store.ShortCount());
    std::uint32_t lastExt = 0xFFFFFFFFu;
    std::uint32_t* lastCount = nullptr;
    for (Id id = Store.Begin(); id != None; id = Store.After(id)) {
        std::string_view host = Host(id);
        std::uint64_t base = 0;
        std::uint32_t ext;
        const bool isShort = Store.IsShort(id);
        if (isShort)
            ext = alias::ShortExtensionKey(host);
        else
            alias::AliasKeys(host, base, ext);
        if (ext != lastExt) {  // runs of one extension are the rule
            lastExt = ext;
            lastCount = &ExtCount[ext];
        }
        ++*lastCount;
        if (isShort) {
            if (!HasLowerCase(host)) continue;
            std::string upper = Upper(host);
            std::uint32_t h = HashText(upper);
            Id other = lower.Find(h, [&](Id v) { return SameName(Host(v), upper); });
            if (other != None) {
                Twins.push_back(other);
                Twins.push_back(id);
            } else {
                lower.Insert(h, id);
            }
            continue;
        }
        groupOf.push_back(groups.For(base));
    }
    if (lower.Used)
        for (Id id = Store.Begin(); id != None; id = Store.After(id)) {
            if (!Store.IsShort(id) || HasLowerCase(Host(id))) continue;
            Id other = lower.Find(HashText(Host(id)), [&](Id v) { return SameName(Host(v), Host(id)); });
            if (other != None) {
                Twins.push_back(other);
                Twins.push_back(id);
            }
        }
    std::sort(Twins.begin(), Twins.end());
    Twins.erase(std::unique(Twins.begin(), Twins.end()), Twins.end());
}

void FolderNames::AddTwinsSiblings() {
    // An 8.3 name that shares its host base with a case twin is numbered with the twin, so
    // that a song and its companion keep one alias base: of Y.MUS, y.mus and Y.SND, Y.MUS and
    // Y.SND are Y~1.MUS and Y~1.SND, y.mus is Y~2.MUS.
    if (Twins.empty()) return;
    auto hostBase = [](std::string_view host) { return host.substr(0, host.find('.')); };
    HashTable bases;
    for (Id t : Twins) bases.Insert(HashText(hostBase(Host(t))), t);
    const std::size_t twins = Twins.size();
    for (Id id = Store.Begin(); id != None; id = Store.After(id)) {
        if (!Store.IsShort(id) || std::binary_search(Twins.begin(), Twins.begin() + twins, id)) continue;
        std::string_view base = hostBase(Host(id));
        if (bases.Find(HashText(base), [&](Id v) { return hostBase(Host(v)) == base; }) != None) Twins.push_back(id);
    }
    std::sort(Twins.begin(), Twins.end());
}

void FolderNames::GroupMembers(const GroupKeys& groups, const std::vector<std::uint32_t>& groupOf,
                               const std::vector<std::uint32_t>& twinGroup) {
    // Groups in order of their base; members grouped by a counting sort.
    const std::vector<std::uint64_t>& keys = groups.Keys;
    std::vector<std::uint32_t> order(keys.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
    std::vector<std::uint32_t> rank(keys.size());
    Groups.resize(keys.size());
    for (std::uint32_t r = 0; r < order.size(); ++r) {
        rank[order[r]] = r;
        Groups[r].Key = keys[order[r]];
    }
    MemberStart.assign(Groups.size() + 1, 0);
    for (std::uint32_t g : groupOf) ++MemberStart[rank[g] + 1];
    for (std::uint32_t g : twinGroup) ++MemberStart[rank[g] + 1];
    for (std::size_t g = 0; g < Groups.size(); ++g) MemberStart[g + 1] += MemberStart[g];
    TakenAliases.reserve(MemberStart.back());
    std::vector<std::uint32_t> fill(MemberStart.begin(), MemberStart.end() - 1);
    Members.assign(MemberStart.back(), None);
    // Each group's members in the order of their Ids, so that a name's place in its group
    // is a binary search away.
    std::size_t k = 0, t = 0;
    for (Id id = Store.Begin(); id != None; id = Store.After(id)) {
        if (!Store.IsShort(id))
            Members[fill[rank[groupOf[k++]]]++] = id;
        else if (t < Twins.size() && Twins[t] == id)
            Members[fill[rank[twinGroup[t++]]]++] = id;
    }
}

std::size_t FolderNames::GroupOf(std::uint64_t key) const {
    auto at =
        std::lower_bound(Groups.begin(), Groups.end(), key, [](const Group& g, std::uint64_t k) { return g.Key < k; });
    return at != Groups.end() && at->Key == key ? static_cast<std::size_t>(at - Groups.begin()) : Npos;
}

std::string FolderNames::DosName(Id id, const std::function<bool()>& stop) {
    Index();
    std::string_view host = Host(id);
    if (Store.IsShort(id) && !IsTwin(id)) return Upper(host);
    alias::Parts p = alias::PartsOf(host);
    std::size_t g = GroupOf(alias::PackBase(p.Base));
    // Numbered only as far as the byte order reaches this name.
    auto first = Members.begin() + MemberStart[g], last = Members.begin() + MemberStart[g + 1];
    std::uint32_t at = static_cast<std::uint32_t>(std::lower_bound(first, last, id) - first);
    Numbering& work = NumberingOf(g);
    for (unsigned step = 1; !work.Number[at] && NumberNext(g); ++step)
        if (stop && step % 1024 == 0 && stop()) return {};
    return alias::AliasText(p.Base, work.Number[at], p.Ext);
}

std::string FolderNames::DosExtension(Id id) const { return alias::ExtensionOf(Host(id)); }

bool FolderNames::HasExtension(std::string_view ext) {
    Index();
    return ExtCount.count(alias::PackExtension(Upper(ext))) != 0;
}

FolderNames::Id FolderNames::FindHost(std::string_view host) const {
    for (Id id = Store.Begin(); id != None; id = Store.After(id))
        if (Host(id) == host) return id;
    return None;
}

FolderNames::Id FolderNames::Find(std::string_view dosName) {
    if (!IsShortName(dosName)) return None;
    Index();
    const std::string upper = Upper(dosName);
    Id found = ShortNamed(upper);
    if (found != None) return found;
    std::size_t dot = upper.find('.');
    std::string base = upper.substr(0, dot);
    std::string ext = dot == Npos ? std::string() : upper.substr(dot + 1);
    std::size_t tilde = base.rfind('~');
    if (tilde == Npos || tilde == 0) return None;
    std::string digits = base.substr(tilde + 1);
    if (digits.empty() || digits.size() > 6 || digits[0] == '0') return None;
    for (char c : digits)
        if (c < '0' || c > '9') return None;
    unsigned n = static_cast<unsigned>(std::stoul(digits));
    std::string stem = base.substr(0, tilde);
    std::size_t keep = alias::KeptBase(n);
    std::uint64_t low, high;
    alias::PrefixRange(stem, low, high);
    auto first =
        std::lower_bound(Groups.begin(), Groups.end(), low, [](const Group& g, std::uint64_t k) { return g.Key < k; });
    for (std::size_t g = static_cast<std::size_t>(first - Groups.begin()); g < Groups.size() && Groups[g].Key <= high;
         ++g) {
        std::size_t length = alias::UnpackBase(Groups[g].Key).size();
        if (!(length > stem.size() ? keep == stem.size() : keep >= stem.size())) continue;
        NumberAll(g);
        const auto& byAlias = NumberingOf(g).ByAlias;
        auto at = std::lower_bound(byAlias.begin(), byAlias.end(), std::make_pair(alias::AliasKey(n, ext), Id(0)));
        if (at != byAlias.end() && at->first == alias::AliasKey(n, ext)) return at->second;
    }
    return None;
}

std::uint32_t FolderNames::ExtensionKey(Id id) const {
    if (Store.IsShort(id)) return alias::ShortExtensionKey(Host(id));
    std::uint64_t base;
    std::uint32_t ext;
    alias::AliasKeys(Host(id), base, ext);
    return ext;
}

void FolderNames::StartInOrder(Cursor& cursor, bool onlyExtension, std::string_view ext) {
    Index();
    cursor.Heap.clear();
    const std::uint32_t want = alias::PackExtension(Upper(ext));
    if (onlyExtension) {
        auto count = ExtCount.find(want);
        if (count == ExtCount.end()) return;
        cursor.Heap.reserve(count->second);
        onlyExtension = count->second < Store.Count();  // else every name has it
    } else {
        cursor.Heap.reserve(Store.Count());
    }
    for (Id id = Store.Begin(); id != None; id = Store.After(id))
        if (!onlyExtension || ExtensionKey(id) == want) cursor.Heap.push_back(id);
    std::make_heap(cursor.Heap.begin(), cursor.Heap.end(), [this](Id a, Id b) { return Host(b) < Host(a); });
}

FolderNames::Id FolderNames::NextInOrder(Cursor& cursor) {
    if (cursor.Heap.empty()) return None;
    std::pop_heap(cursor.Heap.begin(), cursor.Heap.end(), [this](Id a, Id b) { return Host(b) < Host(a); });
    Id id = cursor.Heap.back();
    cursor.Heap.pop_back();
    return id;
}

std::vector<std::string> DosNamesForFolder(const std::vector<std::string>& hostNames) {
    FolderNames folder;
    std::vector<FolderNames::Id> ids;
    ids.reserve(hostNames.size());
    for (const std::string& h : hostNames) ids.push_back(folder.Add(h));
    std::vector<std::string> result;
    result.reserve(hostNames.size());
    for (FolderNames::Id id : ids) result.push_back(folder.DosName(id));
    return result;
}

}  // namespace dosname

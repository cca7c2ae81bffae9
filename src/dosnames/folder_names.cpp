#include "dosnames/folder_names.h"

#include <algorithm>
#include <cstring>

#include "dosnames/dosname.h"

namespace dosname {

namespace {

constexpr std::size_t Npos = std::string_view::npos;

char UpperByte(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool ShortChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '~';
}

// Upper-cased, other characters made "_", blanks and dots dropped, at most max characters.
// A multi-byte UTF-8 character counts as one, so "Café" reads CAF_, not CAF__.
std::size_t AliasPartInto(std::string_view s, std::size_t max, char* out) {
    std::size_t n = 0;
    bool inWide = false;
    for (std::size_t i = 0; i < s.size() && n < max; ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        bool continuation = (c & 0xC0) == 0x80;
        if (continuation && inWide) continue;
        inWide = c >= 0x80;
        if (c == ' ' || c == '.') continue;
        out[n++] = ShortChar(s[i]) ? UpperByte(s[i]) : '_';
    }
    return n;
}

std::string AliasPart(std::string_view s, std::size_t max) {
    char buf[8];
    return std::string(buf, AliasPartInto(s, max < 8 ? max : 8, buf));
}

// What an alias is made of, and the host base whose names share its number.
struct AliasParts {
    std::string Base, Ext;
    std::string_view HostBase;
};

AliasParts PartsOf(std::string_view host) {
    std::size_t start = host.find_first_not_of('.');
    std::string_view rest = start == Npos ? std::string_view() : host.substr(start);
    std::size_t dot = rest.rfind('.');
    AliasParts p;
    p.Base = AliasPart(rest.substr(0, dot), 6);
    if (p.Base.empty()) p.Base.push_back('_');
    if (dot != Npos) {
        p.Ext = AliasPart(rest.substr(dot + 1), 3);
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
    return dot == Npos ? std::string() : AliasPart(rest.substr(dot + 1), 3);
}

std::uint32_t Hash(std::string_view s) {
    std::uint32_t h = 2166136261u;
    for (char c : s) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h;
}

// An alias base of up to six bytes, none of them 0, so keys order as the texts do.
std::uint64_t Pack(std::string_view base) {
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < base.size() && i < 8; ++i)
        key |= static_cast<std::uint64_t>(static_cast<unsigned char>(base[i])) << (56 - 8 * i);
    return key;
}

std::string Unpack(std::uint64_t key) {
    std::string s;
    for (int i = 0; i < 8; ++i) {
        char c = static_cast<char>((key >> (56 - 8 * i)) & 0xFF);
        if (!c) break;
        s += c;
    }
    return s;
}

// Every key that begins with prefix lies in [low, high].
void PrefixRange(std::string_view prefix, std::uint64_t& low, std::uint64_t& high) {
    low = Pack(prefix);
    std::size_t bits = 8 * (8 - prefix.size());
    high = low | (bits >= 64 ? ~0ULL : ((1ULL << bits) - 1));
}

std::uint64_t AliasKey(unsigned number, std::string_view ext) {
    std::uint64_t key = static_cast<std::uint64_t>(number) << 24;
    for (std::size_t i = 0; i < ext.size() && i < 3; ++i)
        key |= static_cast<std::uint64_t>(static_cast<unsigned char>(ext[i])) << (16 - 8 * i);
    return key;
}

std::size_t DigitCount(unsigned n) {
    std::size_t d = 1;
    while (n >= 10) {
        n /= 10;
        ++d;
    }
    return d;
}

// How much of the base is left beside "~" and the number.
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

// Open addressing over 32-bit hashes with a value each, sized to what it will hold.
template <typename Table>
std::size_t Home(const Table& t, std::uint32_t hash) {
    return static_cast<std::size_t>((static_cast<std::uint64_t>(hash) * t.Slots.size()) >> 32);
}

template <typename Table, typename Same>
std::uint32_t TableFind(const Table& t, std::uint32_t hash, Same same) {
    if (t.Slots.empty()) return FolderNames::None;
    for (std::size_t i = Home(t, hash); t.Slots[i]; i = i + 1 == t.Slots.size() ? 0 : i + 1)
        if (static_cast<std::uint32_t>(t.Slots[i] >> 32) == hash) {
            std::uint32_t value = static_cast<std::uint32_t>(t.Slots[i]) - 1;
            if (same(value)) return value;
        }
    return FolderNames::None;
}

template <typename Table>
void TableReserve(Table& t, std::size_t count) {
    std::size_t size = count + count / 4 + 8;
    if (size <= t.Slots.size()) return;
    std::vector<std::uint64_t> old;
    old.swap(t.Slots);
    t.Slots.assign(size, 0);
    for (std::uint64_t s : old) {
        if (!s) continue;
        std::size_t i = Home(t, static_cast<std::uint32_t>(s >> 32));
        while (t.Slots[i]) i = i + 1 == t.Slots.size() ? 0 : i + 1;
        t.Slots[i] = s;
    }
}

template <typename Table>
void TableInsert(Table& t, std::uint32_t hash, std::uint32_t value) {
    if ((t.Used + 1) * 5 > t.Slots.size() * 4) TableReserve(t, 2 * t.Used + 64);
    std::size_t i = Home(t, hash);
    while (t.Slots[i]) i = i + 1 == t.Slots.size() ? 0 : i + 1;
    t.Slots[i] = static_cast<std::uint64_t>(hash) << 32 | (static_cast<std::uint64_t>(value) + 1);
    ++t.Used;
}

std::uint32_t PackExt(std::string_view ext) { return static_cast<std::uint32_t>(AliasKey(0, ext)); }

// The packed alias base and DOS extension of a name that needs an alias, without a string.
void AliasKeys(std::string_view host, std::uint64_t& base, std::uint32_t& ext) {
    std::size_t start = host.find_first_not_of('.');
    std::string_view rest = start == Npos ? std::string_view() : host.substr(start);
    std::size_t dot = rest.rfind('.');
    char b[8], e[8];
    std::size_t bn = AliasPartInto(rest.substr(0, dot), 6, b);
    if (bn == 0) b[bn++] = '_';
    std::size_t en = dot == Npos ? 0 : AliasPartInto(rest.substr(dot + 1), 3, e);
    base = Pack(std::string_view(b, bn));
    ext = PackExt(std::string_view(e, en));
}

// The packed DOS extension of an 8.3 name.
std::uint32_t ShortExtKey(std::string_view host) {
    std::size_t dot = host.find('.');
    char e[3];
    std::size_t n = 0;
    if (dot != Npos)
        for (std::size_t i = dot + 1; i < host.size() && n < 3; ++i) e[n++] = UpperByte(host[i]);
    return PackExt(std::string_view(e, n));
}

}  // namespace

namespace {

// A record is one byte of head, two more for a long name, then the name: a name of fewer
// than ShortHead bytes that needs an alias has its length as head; an 8.3 name has
// ShortHead + its length; any other name has WideHead and its length in the two bytes.
constexpr unsigned ShortHead = 0xF0, WideHead = 0xFD;

std::size_t HeadSize(std::size_t length, bool isShort) { return isShort || length < ShortHead ? 1 : 3; }

}  // namespace

FolderNames::Id FolderNames::Add(std::string_view host) {
    // Host names have at most 255 bytes; the names of a test may be longer.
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
    Indexed = false;
    return id;
}

std::string_view FolderNames::Host(Id id) const {
    const unsigned char* at = reinterpret_cast<const unsigned char*>(Blocks[id >> 16].get() + (id & 0xFFFF));
    const char* text = reinterpret_cast<const char*>(at);
    if (at[0] < ShortHead) return std::string_view(text + 1, at[0]);
    if (at[0] < WideHead) return std::string_view(text + 1, at[0] - ShortHead);
    return std::string_view(text + 3, at[1] | static_cast<std::size_t>(at[2]) << 8);
}

bool FolderNames::IsShort(Id id) const {
    const unsigned char head = static_cast<unsigned char>(Blocks[id >> 16][id & 0xFFFF]);
    return head >= ShortHead && head < WideHead;
}

FolderNames::Id FolderNames::Begin() const { return Names ? 0 : None; }

FolderNames::Id FolderNames::After(Id id) const {
    std::size_t block = id >> 16;
    std::size_t length = Host(id).size();
    std::size_t next = (id & 0xFFFF) + HeadSize(length, IsShort(id)) + length;
    if (next < BlockUsed[block]) return static_cast<Id>(block << 16 | next);
    if (block + 1 < Blocks.size()) return static_cast<Id>((block + 1) << 16);
    return None;
}

bool FolderNames::IsTwin(Id id) const { return std::binary_search(Twins.begin(), Twins.end(), id); }

FolderNames::Id FolderNames::ShortNamed(std::string_view upper) {
    // Built at the first question: a search of 8.3 names asks none.
    if (!ShortsBuilt) {
        ShortsBuilt = true;
        TableReserve(Shorts, ShortTotal);
        for (Id id = Begin(); id != None; id = After(id))
            if (IsShort(id) && (Twins.empty() || !IsTwin(id))) TableInsert(Shorts, Hash(Upper(Host(id))), id);
    }
    return TableFind(Shorts, Hash(upper), [&](Id id) { return SameName(Host(id), upper); });
}

namespace {

bool HasLowerCase(std::string_view s) {
    for (char c : s)
        if (c >= 'a' && c <= 'z') return true;
    return false;
}

}  // namespace

void FolderNames::Index() {
    if (Indexed) return;
    Indexed = true;
    Shorts = HashTable();
    ShortsBuilt = false;
    ExtCount.clear();
    Twins.clear();
    Groups.clear();
    Works.clear();
    Members.clear();
    MemberStart.clear();

    // One pass: every name that needs an alias counted under its alias base, the 8.3 names
    // with a small letter into a table by their upper-case text. Two names alike but for
    // letter case (case twins) hold a small letter between them, so the rest need no table.
    HashTable lower;
    HashTable keySlots;                  // alias base -> group in order of appearance
    std::vector<std::uint64_t> keys;     // by order of appearance
    std::vector<std::uint32_t> groupOf;  // of each alias name, in the order added
    groupOf.reserve(Names - ShortTotal);
    auto groupFor = [&](std::uint64_t key) {
        std::uint32_t h = static_cast<std::uint32_t>(key >> 32) * 31u + static_cast<std::uint32_t>(key);
        h ^= h >> 15;
        std::uint32_t g = TableFind(keySlots, h, [&](std::uint32_t v) { return keys[v] == key; });
        if (g == None) {
            g = static_cast<std::uint32_t>(keys.size());
            keys.push_back(key);
            TableInsert(keySlots, h, g);
        }
        return g;
    };
    std::uint32_t lastExt = 0xFFFFFFFFu;
    std::uint32_t* lastCount = nullptr;
    for (Id id = Begin(); id != None; id = After(id)) {
        std::string_view host = Host(id);
        std::uint64_t base = 0;
        std::uint32_t ext;
        const bool isShort = IsShort(id);
        if (isShort) ext = ShortExtKey(host);
        else AliasKeys(host, base, ext);
        if (ext != lastExt) {  // runs of one extension are the rule
            lastExt = ext;
            lastCount = &ExtCount[ext];
        }
        ++*lastCount;
        if (isShort) {
            if (!HasLowerCase(host)) continue;
            std::string upper = Upper(host);
            std::uint32_t h = Hash(upper);
            Id other = TableFind(lower, h, [&](Id v) { return SameName(Host(v), upper); });
            if (other != None) {
                Twins.push_back(other);
                Twins.push_back(id);
            } else {
                TableInsert(lower, h, id);
            }
            continue;
        }
        groupOf.push_back(groupFor(base));
    }
    if (lower.Used)
        for (Id id = Begin(); id != None; id = After(id)) {
            if (!IsShort(id) || HasLowerCase(Host(id))) continue;
            Id other = TableFind(lower, Hash(Host(id)), [&](Id v) { return SameName(Host(v), Host(id)); });
            if (other != None) {
                Twins.push_back(other);
                Twins.push_back(id);
            }
        }
    lower = HashTable();
    std::sort(Twins.begin(), Twins.end());
    Twins.erase(std::unique(Twins.begin(), Twins.end()), Twins.end());
    // An 8.3 name that shares its host base with a case twin is numbered with the twin, so
    // that a song and its companion keep one alias base: of Y.MUS, y.mus and Y.SND, Y.MUS and
    // Y.SND are Y~1.MUS and Y~1.SND, y.mus is Y~2.MUS.
    if (!Twins.empty()) {
        auto hostBase = [](std::string_view host) { return host.substr(0, host.find('.')); };
        HashTable bases;
        for (Id t : Twins) TableInsert(bases, Hash(hostBase(Host(t))), t);
        const std::size_t twins = Twins.size();
        for (Id id = Begin(); id != None; id = After(id)) {
            if (!IsShort(id) || std::binary_search(Twins.begin(), Twins.begin() + twins, id)) continue;
            std::string_view base = hostBase(Host(id));
            if (TableFind(bases, Hash(base), [&](Id v) { return hostBase(Host(v)) == base; }) != None)
                Twins.push_back(id);
        }
        std::inplace_merge(Twins.begin(), Twins.begin() + twins, Twins.end());
    }
    std::vector<std::uint32_t> twinGroup;
    for (Id t : Twins) twinGroup.push_back(groupFor(Pack(PartsOf(Host(t)).Base)));

    // Groups in order of their base; members grouped by a counting sort.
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
    std::vector<std::uint32_t> fill(MemberStart.begin(), MemberStart.end() - 1);
    Members.assign(MemberStart.back(), None);
    // Each group's members in the order of their Ids, so that a name's place in its group
    // is a binary search away.
    std::size_t k = 0, t = 0;
    for (Id id = Begin(); id != None; id = After(id)) {
        if (!IsShort(id)) Members[fill[rank[groupOf[k++]]]++] = id;
        else if (t < Twins.size() && Twins[t] == id) Members[fill[rank[twinGroup[t++]]]++] = id;
    }
}

std::size_t FolderNames::GroupOf(std::uint64_t key) const {
    auto at = std::lower_bound(Groups.begin(), Groups.end(), key,
                               [](const Group& g, std::uint64_t k) { return g.Key < k; });
    return at != Groups.end() && at->Key == key ? static_cast<std::size_t>(at - Groups.begin()) : Npos;
}

bool FolderNames::Taken::Has(unsigned number, std::uint32_t ext) const {
    auto it = ByExt.find(ext);
    return it != ByExt.end() && number < it->second.size() && it->second[number];
}

void FolderNames::Taken::Set(unsigned number, std::uint32_t ext) {
    std::vector<bool>& bits = ByExt[ext];
    if (bits.size() <= number) bits.resize(std::max<std::size_t>(number + 1, bits.size() * 2), false);
    bits[number] = true;
}

bool FolderNames::Free(std::size_t group, const Taken& taken, const std::string& base, unsigned number,
                       const std::string& ext) {
    if (taken.Has(number, PackExt(ext))) return false;
    std::string alias = AliasText(base, number, ext);
    if (ShortNamed(alias) != None) return false;
    std::size_t keep = KeptBase(number);
    if (keep >= base.size()) return true;
    // A shortened base can meet a smaller base's alias: the smaller one keeps it.
    std::uint64_t low, high;
    PrefixRange(std::string_view(base).substr(0, keep), low, high);
    auto first = std::lower_bound(Groups.begin(), Groups.end(), low,
                                  [](const Group& g, std::uint64_t k) { return g.Key < k; });
    for (std::size_t g = static_cast<std::size_t>(first - Groups.begin()); g < group && Groups[g].Key <= high; ++g) {
        Compute(g);
        if (WorkOf(g).Claimed.Has(number, PackExt(ext))) return false;
    }
    return true;
}

std::string_view FolderNames::MemberHost(std::size_t group, std::uint32_t at) const {
    return Host(Members[MemberStart[group] + at]);
}

FolderNames::Numbering& FolderNames::WorkOf(std::size_t g) {
    if (Groups[g].Work != None) return Works[Groups[g].Work];
    Groups[g].Work = static_cast<std::uint32_t>(Works.size());
    Numbering& work = Works.emplace_back();
    const std::uint32_t size = MemberStart[g + 1] - MemberStart[g];
    work.Number.assign(size, 0);
    work.Heap.resize(size);
    for (std::uint32_t i = 0; i < size; ++i) work.Heap[i] = i;
    std::make_heap(work.Heap.begin(), work.Heap.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return MemberHost(g, b) < MemberHost(g, a); });
    return work;
}

std::uint32_t FolderNames::Pull(std::size_t g, Numbering& work, std::size_t ahead) {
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
    AliasParts p = PartsOf(MemberHost(g, at));
    std::vector<std::pair<std::uint32_t, std::string>> siblings{{at, p.Ext}};
    const std::size_t hb = p.HostBase.size();
    for (std::size_t ahead = work.AheadAt;; ++ahead) {
        std::uint32_t j = Pull(g, work, ahead);
        if (j == None) break;
        std::string_view other = MemberHost(g, j);
        if (other.compare(0, hb, p.HostBase) != 0) break;  // past the names that begin with it
        if (other.size() == hb || other[hb] != '.' || work.Number[j] ||
            other.find('.', hb + 1) != std::string_view::npos)
            continue;
        std::string ext = PartsOf(other).Ext;
        bool seen = false;
        for (const auto& s : siblings) seen = seen || s.second == ext;
        if (!seen) siblings.emplace_back(j, ext);
    }
    return siblings;
}

bool FolderNames::Step(std::size_t g) {
    Numbering& work = WorkOf(g);
    // The next member in byte order that no sibling numbered already.
    std::uint32_t at;
    do {
        at = Pull(g, work, work.AheadAt);
        if (at == None) return false;
        ++work.AheadAt;
    } while (work.Number[at]);
    if (work.AheadAt == work.Ahead.size()) {
        work.Ahead.clear();
        work.AheadAt = 0;
    }
    const std::string base = Unpack(Groups[g].Key);
    auto start = [&](std::uint32_t ext) {
        auto it = work.Hint.find(ext);
        return it == work.Hint.end() ? 1u : it->second;
    };
    const std::vector<std::pair<std::uint32_t, std::string>> siblings = Siblings(g, work, at);
    unsigned n = 1;
    for (const auto& s : siblings) n = std::max(n, start(PackExt(s.second)));
    for (;; ++n) {
        bool all = true;
        for (const auto& s : siblings) all = all && Free(g, work.Claimed, base, n, s.second);
        if (all) break;
    }
    for (const auto& s : siblings) {
        const std::uint32_t ext = PackExt(s.second);
        work.Number[s.first] = n;
        work.Claimed.Set(n, ext);
        if (start(ext) == n) work.Hint[ext] = n + 1;
    }
    return true;
}

void FolderNames::Compute(std::size_t g) {
    if (WorkOf(g).Done) return;
    while (Step(g)) {
    }
    Numbering& work = WorkOf(g);
    work.Done = true;
    work.Heap = {};
    work.Ahead = {};
    work.ByAlias.reserve(work.Number.size());
    for (std::uint32_t i = 0; i < work.Number.size(); ++i) {
        Id id = Members[MemberStart[g] + i];
        work.ByAlias.emplace_back(AliasKey(work.Number[i], PartsOf(Host(id)).Ext), id);
    }
    std::sort(work.ByAlias.begin(), work.ByAlias.end());
}

std::string FolderNames::DosName(Id id) {
    Index();
    std::string_view host = Host(id);
    if (IsShort(id) && !IsTwin(id)) return Upper(host);
    AliasParts p = PartsOf(host);
    std::size_t g = GroupOf(Pack(p.Base));
    // Numbered only as far as the byte order reaches this name.
    auto first = Members.begin() + MemberStart[g], last = Members.begin() + MemberStart[g + 1];
    std::uint32_t at = static_cast<std::uint32_t>(std::lower_bound(first, last, id) - first);
    Numbering& work = WorkOf(g);
    while (!work.Number[at] && Step(g)) {
    }
    return AliasText(p.Base, work.Number[at], p.Ext);
}

std::string FolderNames::DosExtension(Id id) const { return ExtensionOf(Host(id)); }

bool FolderNames::HasExtension(std::string_view ext) {
    Index();
    return ExtCount.count(PackExt(Upper(ext))) != 0;
}

FolderNames::Id FolderNames::FindHost(std::string_view host) const {
    for (Id id = Begin(); id != None; id = After(id))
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
    std::size_t keep = KeptBase(n);
    std::uint64_t low, high;
    PrefixRange(stem, low, high);
    auto first = std::lower_bound(Groups.begin(), Groups.end(), low,
                                  [](const Group& g, std::uint64_t k) { return g.Key < k; });
    for (std::size_t g = static_cast<std::size_t>(first - Groups.begin()); g < Groups.size() && Groups[g].Key <= high; ++g) {
        std::size_t length = Unpack(Groups[g].Key).size();
        if (!(length > stem.size() ? keep == stem.size() : keep >= stem.size())) continue;
        Compute(g);
        const auto& byAlias = WorkOf(g).ByAlias;
        auto at = std::lower_bound(byAlias.begin(), byAlias.end(), std::make_pair(AliasKey(n, ext), Id(0)));
        if (at != byAlias.end() && at->first == AliasKey(n, ext)) return at->second;
    }
    return None;
}

std::uint32_t FolderNames::ExtensionKey(Id id) const {
    if (IsShort(id)) return ShortExtKey(Host(id));
    std::uint64_t base;
    std::uint32_t ext;
    AliasKeys(Host(id), base, ext);
    return ext;
}

void FolderNames::StartInOrder(Cursor& cursor, bool onlyExtension, std::string_view ext) {
    Index();
    cursor.Heap.clear();
    const std::uint32_t want = PackExt(Upper(ext));
    if (onlyExtension) {
        auto count = ExtCount.find(want);
        if (count == ExtCount.end()) return;
        cursor.Heap.reserve(count->second);
        onlyExtension = count->second < Names;  // else every name has it
    } else {
        cursor.Heap.reserve(Names);
    }
    for (Id id = Begin(); id != None; id = After(id))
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

}  // namespace dosname

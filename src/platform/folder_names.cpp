#include "platform/folder_names.h"

#include <algorithm>
#include <cstring>

#include "platform/dosname.h"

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
std::string AliasPart(std::string_view s, std::size_t max) {
    std::string out;
    bool inWide = false;
    for (std::size_t i = 0; i < s.size() && out.size() < max; ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        bool continuation = (c & 0xC0) == 0x80;
        if (continuation && inWide) continue;
        inWide = c >= 0x80;
        if (c == ' ' || c == '.') continue;
        out += ShortChar(s[i]) ? UpperByte(s[i]) : '_';
    }
    return out;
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

std::string AliasBaseOf(std::string_view host) { return PartsOf(host).Base; }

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

// Open addressing over 32-bit hashes with a value each; grows at three quarters full.
template <typename Table, typename Same>
std::uint32_t TableFind(const Table& t, std::uint32_t hash, Same same) {
    if (t.Slots.empty()) return FolderNames::None;
    std::size_t mask = t.Slots.size() - 1;
    for (std::size_t i = hash & mask; t.Slots[i]; i = (i + 1) & mask)
        if (static_cast<std::uint32_t>(t.Slots[i] >> 32) == hash) {
            std::uint32_t value = static_cast<std::uint32_t>(t.Slots[i]) - 1;
            if (same(value)) return value;
        }
    return FolderNames::None;
}

template <typename Table>
void TableInsert(Table& t, std::uint32_t hash, std::uint32_t value) {
    if ((t.Used + 1) * 4 > t.Slots.size() * 3) {
        std::vector<std::uint64_t> old;
        old.swap(t.Slots);
        t.Slots.assign(old.empty() ? 64 : old.size() * 2, 0);
        std::size_t mask = t.Slots.size() - 1;
        for (std::uint64_t s : old) {
            if (!s) continue;
            std::size_t i = static_cast<std::uint32_t>(s >> 32) & mask;
            while (t.Slots[i]) i = (i + 1) & mask;
            t.Slots[i] = s;
        }
    }
    std::size_t mask = t.Slots.size() - 1;
    std::size_t i = hash & mask;
    while (t.Slots[i]) i = (i + 1) & mask;
    t.Slots[i] = static_cast<std::uint64_t>(hash) << 32 | (static_cast<std::uint64_t>(value) + 1);
    ++t.Used;
}

std::uint32_t PackExt(std::string_view ext) { return static_cast<std::uint32_t>(AliasKey(0, ext)); }

}  // namespace

FolderNames::Id FolderNames::Add(std::string_view host) {
    if (Blocks.empty() || BlockUsed.back() + host.size() + 1 > BlockSize) {
        Blocks.emplace_back(new char[BlockSize]);
        BlockUsed.push_back(0);
    }
    Id id = static_cast<Id>((Blocks.size() - 1) << 16 | BlockUsed.back());
    char* at = Blocks.back().get() + BlockUsed.back();
    std::memcpy(at, host.data(), host.size());
    at[host.size()] = 0;
    BlockUsed.back() += static_cast<std::uint32_t>(host.size() + 1);
    ++Names;
    Indexed = false;
    return id;
}

std::string_view FolderNames::Host(Id id) const { return std::string_view(Blocks[id >> 16].get() + (id & 0xFFFF)); }

FolderNames::Id FolderNames::Begin() const { return Names ? 0 : None; }

FolderNames::Id FolderNames::After(Id id) const {
    std::size_t block = id >> 16;
    std::size_t next = (id & 0xFFFF) + Host(id).size() + 1;
    if (next < BlockUsed[block]) return static_cast<Id>(block << 16 | next);
    if (block + 1 < Blocks.size()) return static_cast<Id>((block + 1) << 16);
    return None;
}

bool FolderNames::IsTwin(Id id) const { return std::binary_search(Twins.begin(), Twins.end(), id); }

FolderNames::Id FolderNames::ShortNamed(std::string_view upper) const {
    return TableFind(Shorts, Hash(upper), [&](Id id) { return SameName(Host(id), upper) && !IsTwin(id); });
}

void FolderNames::Index() {
    if (Indexed) return;
    Indexed = true;
    Shorts = HashTable();
    ExtCount.clear();
    Twins.clear();
    Groups.clear();
    Members.clear();
    MemberStart.clear();

    // One pass: 8.3 names into their table (case twins found on the way), every other
    // name counted under its alias base.
    HashTable keySlots;                  // alias base -> group in order of appearance
    std::vector<std::uint64_t> keys;     // by order of appearance
    std::vector<std::uint32_t> groupOf;  // of each alias name, in the order added
    auto groupFor = [&](std::string_view host) {
        std::uint64_t key = Pack(AliasBaseOf(host));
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
    for (Id id = Begin(); id != None; id = After(id)) {
        std::string_view host = Host(id);
        ++ExtCount[PackExt(ExtensionOf(host))];
        if (IsShortName(host)) {
            std::string upper = Upper(host);
            std::uint32_t h = Hash(upper);
            Id other = TableFind(Shorts, h, [&](Id v) { return SameName(Host(v), upper); });
            if (other != None) {
                Twins.push_back(other);
                Twins.push_back(id);
            } else {
                TableInsert(Shorts, h, id);
            }
            continue;
        }
        groupOf.push_back(groupFor(host));
    }
    std::sort(Twins.begin(), Twins.end());
    Twins.erase(std::unique(Twins.begin(), Twins.end()), Twins.end());
    std::vector<std::uint32_t> twinGroup;
    for (Id t : Twins) twinGroup.push_back(groupFor(Host(t)));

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
    std::size_t k = 0;
    for (Id id = Begin(); id != None; id = After(id))
        if (!IsShortName(Host(id))) Members[fill[rank[groupOf[k++]]]++] = id;
    for (std::size_t t = 0; t < Twins.size(); ++t) Members[fill[rank[twinGroup[t]]]++] = Twins[t];
}

std::size_t FolderNames::GroupOf(std::uint64_t key) const {
    auto at = std::lower_bound(Groups.begin(), Groups.end(), key,
                               [](const Group& g, std::uint64_t k) { return g.Key < k; });
    return at != Groups.end() && at->Key == key ? static_cast<std::size_t>(at - Groups.begin()) : Npos;
}

bool FolderNames::Free(std::size_t group, const std::string& base, unsigned number, const std::string& ext) {
    if (Groups[group].ByAlias.count(AliasKey(number, ext))) return false;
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
        if (Groups[g].ByAlias.count(AliasKey(number, ext))) return false;
    }
    return true;
}

void FolderNames::Compute(std::size_t group) {
    if (Groups[group].Done) return;
    Groups[group].Done = true;
    std::vector<Id> sorted(Members.begin() + MemberStart[group], Members.begin() + MemberStart[group + 1]);
    std::sort(sorted.begin(), sorted.end(), [&](Id a, Id b) { return Host(a) < Host(b); });
    const std::string base = Unpack(Groups[group].Key);

    // The first name of each extension under a host base takes the base's number.
    std::unordered_map<std::string_view, std::vector<std::pair<std::string, Id>>> byHostBase;
    for (Id m : sorted) {
        AliasParts p = PartsOf(Host(m));
        auto& exts = byHostBase[p.HostBase];
        bool seen = false;
        for (auto& e : exts) seen = seen || e.first == p.Ext;
        if (!seen) exts.emplace_back(p.Ext, m);
    }
    std::unordered_map<std::string, unsigned> hint;  // below it every number is gone
    auto start = [&](const std::string& ext) {
        auto it = hint.find(ext);
        return it == hint.end() ? 1u : it->second;
    };
    auto claim = [&](unsigned n, const std::string& ext, Id m) {
        Groups[group].ByAlias[AliasKey(n, ext)] = m;
        if (start(ext) == n) hint[ext] = n + 1;
    };
    std::unordered_map<std::string_view, unsigned> numbered;
    std::vector<std::pair<Id, unsigned>> numbers;
    numbers.reserve(sorted.size());
    for (Id m : sorted) {
        AliasParts p = PartsOf(Host(m));
        auto done = numbered.find(p.HostBase);
        unsigned n = 0;
        if (done != numbered.end()) {
            auto it = Groups[group].ByAlias.find(AliasKey(done->second, p.Ext));
            if (it != Groups[group].ByAlias.end() && it->second == m) n = done->second;
        } else {
            const auto& exts = byHostBase[p.HostBase];
            unsigned from = 1;
            for (const auto& e : exts) from = std::max(from, start(e.first));
            for (n = from;; ++n) {
                bool all = true;
                for (const auto& e : exts) all = all && Free(group, base, n, e.first);
                if (all) break;
            }
            numbered.emplace(p.HostBase, n);
            for (const auto& e : exts) claim(n, e.first, e.second);
        }
        if (n == 0) {  // a second name with the same host base and extension: a number of its own
            for (n = start(p.Ext); !Free(group, base, n, p.Ext); ++n) {
            }
            claim(n, p.Ext, m);
        }
        numbers.emplace_back(m, n);
    }
    std::sort(numbers.begin(), numbers.end());
    Groups[group].Numbers = std::move(numbers);
}

std::string FolderNames::DosName(Id id) {
    Index();
    std::string_view host = Host(id);
    if (IsShortName(host) && !IsTwin(id)) return Upper(host);
    AliasParts p = PartsOf(host);
    std::size_t g = GroupOf(Pack(p.Base));
    Compute(g);
    const auto& numbers = Groups[g].Numbers;
    auto at = std::lower_bound(numbers.begin(), numbers.end(), std::make_pair(id, 0u));
    return AliasText(p.Base, at->second, p.Ext);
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
        auto it = Groups[g].ByAlias.find(AliasKey(n, ext));
        if (it != Groups[g].ByAlias.end()) return it->second;
    }
    return None;
}

FolderNames::Id FolderNames::NextInOrder(Cursor& cursor) {
    Index();
    if (cursor.Phase == 0) {
        cursor.At = Begin();
        cursor.Phase = 1;
    }
    if (cursor.Phase == 1) {
        while (cursor.At != None) {
            Id id = cursor.At;
            cursor.At = After(id);
            if (IsShortName(Host(id)) && !IsTwin(id)) return id;
        }
        cursor.Phase = 2;
    }
    if (cursor.Member < Members.size()) return Members[cursor.Member++];
    return None;
}

}  // namespace dosname

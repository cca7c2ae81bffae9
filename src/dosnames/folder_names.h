// The DOS names of one folder, worked out only as far as they are asked for. A folder of
// 100 000 files costs one pass over its names to index them; an alias is then worked out
// against the names that share its base, never against the whole folder.
//
// The names (DosNamesForFolder gives them all at once): an 8.3 name is its own upper-cased
// text unless a case twin shares it or a name of its host base has one (Y.SND beside
// Y.MUS and y.mus); every other name is BASE~N.EXT, numbered in byte
// order of the host names among the names of the same BASE, skipping every text another
// entry already has. Names that share a host base ("Rain Song 2.mus", "Rain Song 2.snd")
// share their number. Where a shortened base (LONGN~10) meets another base's alias, the
// smaller base keeps it, so no group ever depends on a larger one.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dosnames/hash_table.h"
#include "dosnames/name_store.h"

namespace dosname {

// The index and the lookups are in folder_names.cpp, the numbering of aliases in
// alias_numbering.cpp.
class FolderNames {
public:
    // A name's place in the folder; stable for the life of the object.
    using Id = NameStore::Id;
    static constexpr Id None = NameStore::None;

    // Every host name of the folder, once each, in any order, before the first question.
    Id Add(std::string_view host);
    std::size_t Count() const { return Store.Count(); }
    std::string_view Host(Id id) const { return Store.Host(id); }

    // Empty text when stop (asked now and then while the aliases before it are numbered)
    // broke the work off.
    std::string DosName(Id id, const std::function<bool()>& stop = nullptr);
    // The extension of the DOS name, without working out any number.
    std::string DosExtension(Id id) const;
    // The entry seen as dosName (letter case ignored), or None.
    Id Find(std::string_view dosName);
    // The entry whose host name is exactly host, or None.
    Id FindHost(std::string_view host) const;

    // The order a search hands the names out in: byte order of the host names, the order
    // aliases are numbered in, so a search cut short keeps the names that sort first. The
    // names wait in a heap: one pass to start, each name taken costs a few comparisons.
    struct Cursor {
        std::vector<Id> Heap;
    };
    // Every name, or with onlyExtension only those whose DOS extension is ext (no dot;
    // empty text: none).
    void StartInOrder(Cursor& cursor, bool onlyExtension, std::string_view ext);
    Id NextInOrder(Cursor& cursor);
    // False when no name of the folder has this DOS extension: a search for "*.MUS" in a
    // folder without one need not look at a single name.
    bool HasExtension(std::string_view ext);

private:
    // A group is numbered in byte order of its host names, one name after another as far
    // as it is asked for; members are named by their place among the group's Members.
    struct Numbering {
        bool Done = false;
        std::vector<std::uint32_t> Heap;  // not yet taken out in byte order
        std::vector<unsigned> Number;     // 0 while not worked out
        // The names of one host base share a number: the members by host base, then
        // extension, then byte order; a run is one host base, a kind one extension in it,
        // whose next member not yet numbered is Next.
        struct Kind {
            std::uint32_t Next, End, Ext;
            bool NoDot;
        };
        std::vector<std::uint32_t> ByBase;
        std::vector<std::uint32_t> RunOf;  // per member
        std::vector<Kind> Kinds;
        std::vector<std::uint32_t> RunStart;                // per run, into Kinds
        std::vector<std::uint32_t> RunLive;                 // per run: kinds with members left, from RunStart
        unsigned SmallerNumbered = 0;                       // bit k: the smaller groups met at k kept characters are
        std::vector<std::pair<std::uint64_t, Id>> ByAlias;  // once Done: by number and extension
    };
    struct Group {
        std::uint64_t Key = 0;             // the alias base, packed
        std::uint32_t NumberingAt = None;  // into Numberings, once a name of it was asked for
    };

    // --- The index (folder_names.cpp) ---
    struct GroupKeys;
    std::uint32_t ExtensionKey(Id id) const;
    void Index();
    // The pieces of Index: the names counted by extension, the aliases' groups, the case
    // twins; the 8.3 names of a twin's host base among the twins; the groups in order of
    // their base with their members.
    void ReadNames(GroupKeys& groups, std::vector<std::uint32_t>& groupOf);
    void AddTwinsSiblings();
    void GroupMembers(const GroupKeys& groups, const std::vector<std::uint32_t>& groupOf,
                      const std::vector<std::uint32_t>& twinGroup);
    bool IsTwin(Id id) const;
    std::size_t GroupOf(std::uint64_t key) const;
    // The 8.3 name, not a case twin, whose upper-case text this is, or None.
    Id ShortNamed(std::string_view upper);

    // --- The numbering (alias_numbering.cpp) ---
    std::string_view MemberHost(std::size_t group, std::uint32_t at) const;
    Numbering& NumberingOf(std::size_t group);
    // The member at `at` and the first not yet numbered of each other extension among the
    // names of its host base, which share its number.
    std::vector<std::pair<std::uint32_t, std::string>> Siblings(Numbering& work, std::size_t group, std::uint32_t at);
    // Numbers the next name of the group in byte order; false when all are.
    bool NumberNext(std::size_t group);
    void NumberAll(std::size_t group);
    // The first number from `from` on whose alias BASE~N.ext no name holds: not given out
    // (by this group or a smaller one whose base shortens to the same, which keeps it) and
    // no real 8.3 name's.
    unsigned FirstFree(std::size_t group, Numbering& work, const std::string& base, const std::string& ext,
                       unsigned from);

    // Every alias taken in the folder (given out, or found to be a real 8.3 name), by its
    // base as shortened, its number and extension, with the number to try after it: runs
    // of taken numbers are passed in one step, whoever took them.
    struct AliasHash {
        static std::uint64_t Mix(std::uint64_t x) {
            x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
            x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
            return x ^ (x >> 31);
        }
        std::size_t operator()(const std::pair<std::uint64_t, std::uint64_t>& k) const {
            return static_cast<std::size_t>(Mix(k.first) ^ Mix(k.second + 0x9E3779B97F4A7C15ull));
        }
    };
    std::unordered_map<std::pair<std::uint64_t, std::uint64_t>, unsigned, AliasHash> TakenAliases;

    NameStore Store;

    bool Indexed = false;
    HashTable Shorts;  // 8.3 names but case twins by upper-case text
    bool ShortsBuilt = false;
    std::unordered_map<std::uint64_t, std::uint32_t> ExtCount;  // packed DOS extension
    std::vector<Id> Twins;                                      // sorted; with the 8.3 names of their host bases
    std::vector<Group> Groups;                                  // by key, ascending
    std::deque<Numbering> Numberings;                           // only for the groups asked about; never moves
    std::vector<Id> Members;                                    // alias names, grouped
    std::vector<std::uint32_t> MemberStart;                     // per group, into Members
};

// The upper-case 8.3 name of each host name of one folder, in the order given. An 8.3 name
// is its own upper-cased text unless another name upper-cases to the same or to the same
// as another name of its host base (Y.SND beside Y.MUS and y.mus); every other name
// gets a VFAT-style alias ("Monkey Island.mod" is MONKEY~1.MOD), handed out in byte order of
// the host names so a folder always reads the same; names that share a host base share the
// number. No two results are equal.
std::vector<std::string> DosNamesForFolder(const std::vector<std::string>& hostNames);

}  // namespace dosname

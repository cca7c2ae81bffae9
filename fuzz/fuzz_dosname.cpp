// The DOS names of a folder and the wildcard match: host names of any bytes. Every name
// handed out must be a valid upper-case 8.3 name, no two alike, and each must be found
// again by the patterns the shell and the interpreter search with.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "dosnames/dosname.h"
#include "dosnames/folder_names.h"

namespace {

void Fail(const char* what, const std::string& name) {
    std::fprintf(stderr, "fuzz_dosname: %s: \"%s\"\n", what, name.c_str());
    std::abort();
}

std::string Lower(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

bool EndsWithDotMod(const std::string& s) {
    return s.size() > 4 && s[0] != '.' && dosname::SameName(std::string_view(s).substr(s.size() - 4), ".mod");
}

}  // namespace

// Input: the first part is a search pattern, the rest are the host names of one folder,
// separated by "/" (the one byte besides NUL no host name can hold; NUL is kept as any
// other byte, to see that nothing stops at it).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '/')
            parts.emplace_back();
        else
            parts.back().push_back(static_cast<char>(data[i]));
    }
    const std::string pattern = parts[0];
    std::vector<std::string> hostNames(parts.begin() + 1, parts.end());

    // A folder never holds the same host name twice.
    std::set<std::string> seen;
    std::vector<std::string> folder;
    for (const std::string& h : hostNames)
        if (seen.insert(h).second) folder.push_back(h);

    const std::vector<std::string> dos = dosname::DosNamesForFolder(folder);
    if (dos.size() != folder.size()) Fail("not one DOS name per host name", pattern);
    // Names are worked out only as far as asked for: asked in another order, or the rest all
    // at once through a lookup, they must come out the same, and each must lead back to its
    // name.
    {
        dosname::FolderNames reversed, looked;
        std::vector<dosname::FolderNames::Id> r, l;
        for (const std::string& h : folder) {
            r.push_back(reversed.Add(h));
            l.push_back(looked.Add(h));
        }
        for (std::size_t i = folder.size(); i-- > 0;)
            if (reversed.DosName(r[i]) != dos[i]) Fail("the name depends on the order it was asked in", folder[i]);
        // Half of them asked for first, as a search does before a lookup.
        for (std::size_t i = 0; i < folder.size() / 2; ++i)
            if (looked.DosName(l[i]) != dos[i]) Fail("the name depends on the order it was asked in", folder[i]);
        for (std::size_t i = 0; i < folder.size(); ++i)
            if (looked.Find(dos[i]) != l[i]) Fail("a DOS name does not lead back to its host name", dos[i]);
    }
    std::set<std::string> distinct;
    for (std::size_t i = 0; i < dos.size(); ++i) {
        const std::string& d = dos[i];
        if (!dosname::IsShortName(d) || dosname::Upper(d) != d) Fail("not an upper-case 8.3 name", d);
        if (!distinct.insert(d).second) Fail("two host names share a DOS name", d);
        if (!dosname::MatchPattern(d, "*.*")) Fail("*.* misses a name", d);
        if (!dosname::MatchPattern(d, d) || !dosname::MatchPattern(Lower(d), d)) Fail("a name misses itself", d);
        // The catalogue finds modules by "*.MOD": an alias must keep the extension.
        if (EndsWithDotMod(folder[i]) && !dosname::MatchPattern(d, "*.MOD")) Fail("a .mod file lost its extension", d);
        // Upper or lower case of name or pattern never changes a match.
        if (dosname::MatchPattern(d, pattern) != dosname::MatchPattern(Lower(d), dosname::Upper(pattern)))
            Fail("match depends on letter case", d);
    }
    // Raw host names against the pattern: anything may come in, nothing may break.
    for (const std::string& h : hostNames) {
        bool m = dosname::MatchPattern(h, pattern);
        if (m != dosname::MatchPattern(dosname::Upper(h), Lower(pattern))) Fail("match depends on letter case", h);
        if (!dosname::MatchPattern(h, h)) Fail("a host name misses itself", h);
        if (dosname::SameName(h, dosname::Upper(h)) != true) Fail("SameName disagrees with Upper", h);
    }
    return 0;
}

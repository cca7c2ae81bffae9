#include "dosnames/dosname.h"

#include "dosnames/folder_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

// What a DOS name may look like: base 1-8, optional extension 1-3, upper case, no blanks.
bool LooksLikeDosName(const std::string& s) {
    if (!dosname::IsShortName(s)) return false;
    return dosname::Upper(s) == s;
}

std::map<std::string, std::string> Folder(const std::vector<std::string>& hostNames) {
    std::vector<std::string> dos = dosname::DosNamesForFolder(hostNames);
    EXPECT_EQ(dos.size(), hostNames.size());
    std::map<std::string, std::string> m;
    for (std::size_t i = 0; i < hostNames.size() && i < dos.size(); ++i) m[hostNames[i]] = dos[i];
    return m;
}

TEST(DosNameTest, ShortNamesAreRecognised) {
    struct Case {
        const char* name;
        bool isShort;
    } cases[] = {
        {"SONG.ROL", true},     {"song.rol", true},   {"A", true},        {"ABCDEFGH.IJK", true},
        {"a_b-c~d.x", true},    {"ABCDEFGHI", false}, {"A.ABCD", false},  {"A.", false},
        {".ROL", false},        {"A.B.C", false},     {"A B.ROL", false}, {"", false},
        {"caf\xc3\xa9", false}, {"a+b", false},
    };
    for (const Case& c : cases) EXPECT_EQ(dosname::IsShortName(c.name), c.isShort) << c.name;
}

TEST(DosNameTest, SingleNamesGetTheirDosForm) {
    struct Case {
        const char* host;
        const char* dos;
    } cases[] = {
        {"song.rol", "SONG.ROL"},
        {"Monkey Island.mod", "MONKEY~1.MOD"},
        {".bashrc", "BASHRC~1"},
        {".mod", "MOD~1"},
        {"my.song.v2.mod", "MYSONG~1.MOD"},
        {"archive.tar.gz", "ARCHIV~1.GZ"},
        {"readme.markdown", "README~1.MAR"},
        {"a b.mo d", "AB~1.MOD"},
        {"a+b=c.rol", "A_B_C~1.ROL"},
        {"Caf\xc3\xa9.mod", "CAF_~1.MOD"},  // one "_" for one UTF-8 character
        {"\xff\xfe.mod", "__~1.MOD"},       // stray bytes each count
        {"...", "_~1"},
        {"   .mod", "_~1.MOD"},
        {"trailing.", "TRAILI~1"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> dos = dosname::DosNamesForFolder({c.host});
        ASSERT_EQ(dos.size(), 1u);
        EXPECT_EQ(dos[0], c.dos) << c.host;
    }
}

TEST(DosNameTest, NamesEqualInUpperCaseBothGetAliasesInByteOrder) {
    auto m = Folder({"a.rol", "A.ROL", "b.rol"});
    EXPECT_EQ(m["A.ROL"], "A~1.ROL");  // "A" sorts before "a"
    EXPECT_EQ(m["a.rol"], "A~2.ROL");
    EXPECT_EQ(m["b.rol"], "B.ROL");
    // The upper-case one between two others, and one with no small letter at all.
    auto three = Folder({"abc.rol", "ABC.ROL", "Abc.rol", "B.ROL"});
    EXPECT_EQ(three["ABC.ROL"], "ABC~1.ROL");
    EXPECT_EQ(three["Abc.rol"], "ABC~2.ROL");
    EXPECT_EQ(three["abc.rol"], "ABC~3.ROL");
    EXPECT_EQ(three["B.ROL"], "B.ROL");
}

TEST(DosNameTest, AliasesAvoidRealShortNamesAndEachOther) {
    auto m = Folder({"Monkey Island.mod", "MONKEY~1.MOD", "monkey business.mod"});
    EXPECT_EQ(m["MONKEY~1.MOD"], "MONKEY~1.MOD");
    EXPECT_EQ(m["Monkey Island.mod"], "MONKEY~2.MOD");  // "M" before "m"
    EXPECT_EQ(m["monkey business.mod"], "MONKEY~3.MOD");
}

TEST(DosNameTest, BaseShrinksPastTheNinthAlias) {
    std::vector<std::string> names;
    for (int i = 0; i < 120; ++i) names.push_back("Long name " + std::to_string(1000 + i) + ".mod");
    auto m = Folder(names);
    EXPECT_EQ(m["Long name 1000.mod"], "LONGNA~1.MOD");
    EXPECT_EQ(m["Long name 1008.mod"], "LONGNA~9.MOD");
    EXPECT_EQ(m["Long name 1009.mod"], "LONGN~10.MOD");
    EXPECT_EQ(m["Long name 1098.mod"], "LONGN~99.MOD");
    EXPECT_EQ(m["Long name 1099.mod"], "LONG~100.MOD");
}

// A MUS song and its SND bank are paired by their DOS names, so files of one host base
// share the alias number; elsewhere numbers go per extension as before.
TEST(DosNameTest, NamesSharingAHostBaseShareTheirNumber) {
    auto trio = Folder({"Rain Song 1.mus", "Rain Song 2.mus", "Rain Song 2.snd"});
    EXPECT_EQ(trio["Rain Song 1.mus"], "RAINSO~1.MUS");
    EXPECT_EQ(trio["Rain Song 2.mus"], "RAINSO~2.MUS");
    EXPECT_EQ(trio["Rain Song 2.snd"], "RAINSO~2.SND");
    auto apart = Folder({"Monkey A.mod", "Monkey B.rol", "Monkey C.rol"});
    EXPECT_EQ(apart["Monkey A.mod"], "MONKEY~1.MOD");
    EXPECT_EQ(apart["Monkey B.rol"], "MONKEY~1.ROL");
    EXPECT_EQ(apart["Monkey C.rol"], "MONKEY~2.ROL");
    // One host base, two names that shorten to one extension: one keeps the base's number.
    auto cut = Folder({"a b.mus1", "a b.mus2", "a b.snd", "a b"});
    EXPECT_EQ(cut["a b"], "AB~1");
    EXPECT_EQ(cut["a b.mus1"], "AB~1.MUS");
    EXPECT_EQ(cut["a b.snd"], "AB~1.SND");
    EXPECT_EQ(cut["a b.mus2"], "AB~2.MUS");
    // A taken number moves the whole base.
    auto moved = Folder({"RAINSO~1.SND", "Rain Song.mus", "Rain Song.snd"});
    EXPECT_EQ(moved["Rain Song.mus"], "RAINSO~2.MUS");
    EXPECT_EQ(moved["Rain Song.snd"], "RAINSO~2.SND");
}

// A name of a case twin's host base is numbered with the twin, so a MUS and its SND keep
// one alias base whichever of them has the twin.
TEST(DosNameTest, NamesOfATwinsHostBaseAreNumberedWithIt) {
    const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> rows = {
        {{"Y.MUS", "y.mus", "Y.SND"}, {"Y~1.MUS", "Y~2.MUS", "Y~1.SND"}},
        {{"X.MUS", "X.SND", "x.snd"}, {"X~1.MUS", "X~1.SND", "X~2.SND"}},
        {{"Z.MUS", "z.mus", "Z.SND", "z.snd"}, {"Z~1.MUS", "Z~2.MUS", "Z~1.SND", "Z~2.SND"}},
        // Another host base keeps its own name; so does a name that merely sorts near.
        {{"W.MUS", "w.mus", "w.snd", "W2.SND", "WW.MUS"}, {"W~1.MUS", "W~2.MUS", "W~2.SND", "W2.SND", "WW.MUS"}},
        // A name taken by a real file moves the pair on together.
        {{"V.MUS", "v.mus", "V.SND", "V~1.SND"}, {"V~2.MUS", "V~1.MUS", "V~2.SND", "V~1.SND"}},
    };
    for (const auto& [hosts, dos] : rows) {
        SCOPED_TRACE(hosts[0]);
        EXPECT_EQ(dosname::DosNamesForFolder(hosts), dos);
        // The lazy lookup agrees, whichever name is asked for first.
        for (std::size_t first = 0; first < hosts.size(); ++first) {
            dosname::FolderNames folder;
            std::vector<dosname::FolderNames::Id> ids;
            for (const std::string& h : hosts) ids.push_back(folder.Add(h));
            const dosname::FolderNames::Id found = folder.Find(dos[first]);
            ASSERT_NE(found, dosname::FolderNames::None) << dos[first];
            EXPECT_EQ(folder.Host(found), hosts[first]);
            for (std::size_t i = 0; i < hosts.size(); ++i) EXPECT_EQ(folder.DosName(ids[i]), dos[i]) << hosts[i];
        }
    }
}

// Past the ninth alias a base shortens and can meet another base's: the smaller base keeps
// the alias, and every name still finds its own entry back.
TEST(DosNameTest, ShortenedBasesMeetingOtherBasesStayDistinct) {
    std::vector<std::string> names;
    for (int i = 0; i < 12; ++i) names.push_back("Long name " + std::to_string(10 + i) + ".mod");
    for (int i = 0; i < 12; ++i) names.push_back("Longn " + std::to_string(10 + i) + ".mod");
    auto m = Folder(names);
    EXPECT_EQ(m["Longn 19.mod"], "LONGN~10.MOD");      // base LONGN1, its tenth
    EXPECT_EQ(m["Long name 19.mod"], "LONGN~11.MOD");  // base LONGNA, its tenth, after LONGN1's
    EXPECT_EQ(m["Long name 18.mod"], "LONGNA~9.MOD");
    std::set<std::string> seen;
    for (auto& [host, dos] : m) EXPECT_TRUE(seen.insert(dos).second) << dos;
    std::vector<std::string> shared;
    for (int i = 0; i < 15; ++i) shared.push_back("abcde" + std::string(1, static_cast<char>('a' + i)) + " x.mod");
    for (int i = 0; i < 15; ++i) shared.push_back("abcde x" + std::to_string(i) + ".mod");
    auto both = Folder(shared);
    EXPECT_EQ(both["abcde x0.mod"], "ABCDEX~1.MOD");
    seen.clear();
    for (auto& [host, dos] : both) EXPECT_TRUE(seen.insert(dos).second) << dos;
}

TEST(DosNameTest, SameAliasesWhateverTheOrderOfTheListing) {
    std::vector<std::string> names = {"Zebra tune.mod", "zebra Tune.mod", "a.rol", "A.ROL",
                                      ".hidden",        "Zebra~1.mod",    "x.y.z"};
    auto first = Folder(names);
    std::reverse(names.begin(), names.end());
    EXPECT_EQ(Folder(names), first);
    std::rotate(names.begin(), names.begin() + 3, names.end());
    EXPECT_EQ(Folder(names), first);
}

// Aliases are worked out only as far as the names asked for reach in byte order; asked for
// from the last name back, or in a shuffled order, each name comes out as when all are.
TEST(DosNameTest, SameAliasesWhateverTheOrderOfTheQuestions) {
    std::vector<std::string> names;
    for (int i = 1; i <= 40; ++i) {
        std::string n = "Rain Song " + std::to_string(i);
        names.push_back(n + ".mus");
        if (i % 3) names.push_back(n + ".snd");
        // A smaller base whose shortened aliases meet these from the tenth on.
        if (i <= 12) names.push_back("Rainsa " + std::to_string(i) + ".mus");
    }
    for (const char* n :
         {"RAINSO~3.MUS", "rainsong.mod", "Rains.mod", "Rain.x.mus", "RAINS~10.SND", "abc.rol", "ABC.ROL"})
        names.push_back(n);
    const std::vector<std::string> all = dosname::DosNamesForFolder(names);
    std::mt19937 rng(5);
    for (int round = 0; round < 3; ++round) {
        std::vector<std::size_t> order(names.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = round == 0 ? order.size() - 1 - i : i;
        if (round == 2) std::shuffle(order.begin(), order.end(), rng);
        dosname::FolderNames folder;
        std::vector<dosname::FolderNames::Id> ids;
        for (const std::string& n : names) ids.push_back(folder.Add(n));
        for (std::size_t i : order) EXPECT_EQ(folder.DosName(ids[i]), all[i]) << names[i] << " in round " << round;
    }
}

// Random folders, with many names that share their first characters and case twins.
TEST(DosNameTest, RandomFoldersGiveDistinctValidNames) {
    std::mt19937 rng(20240601);
    const std::string alphabet = "abAB .~_-+\x80\xc3\xa9z9";
    for (int round = 0; round < 200; ++round) {
        std::set<std::string> unique;
        int count = static_cast<int>(rng() % 60) + 1;
        while (static_cast<int>(unique.size()) < count) {
            std::size_t len = rng() % 14 + 1;
            if (rng() % 20 == 0) len = 255;
            std::string s;
            for (std::size_t i = 0; i < len; ++i) s += alphabet[rng() % alphabet.size()];
            unique.insert(s);
            if (rng() % 5 == 0) unique.insert(dosname::Upper(s));
        }
        std::vector<std::string> names(unique.begin(), unique.end());
        std::shuffle(names.begin(), names.end(), rng);
        std::vector<std::string> dos = dosname::DosNamesForFolder(names);
        ASSERT_EQ(dos.size(), names.size());
        std::set<std::string> seen;
        for (std::size_t i = 0; i < dos.size(); ++i) {
            EXPECT_TRUE(LooksLikeDosName(dos[i])) << "'" << names[i] << "' -> '" << dos[i] << "'";
            EXPECT_TRUE(seen.insert(dos[i]).second) << "two entries are " << dos[i];
        }
        // Each DOS name, in any case, leads back to its own host name, in a fresh folder
        // that worked out nothing before the question.
        for (std::size_t i = 0; i < dos.size(); ++i) {
            dosname::FolderNames folder;
            for (const std::string& n : names) folder.Add(n);
            dosname::FolderNames::Id id = folder.Find(round % 2 ? dosname::Upper(dos[i]) : Lower(dos[i]));
            ASSERT_NE(id, dosname::FolderNames::None) << dos[i];
            EXPECT_EQ(folder.Host(id), names[i]) << dos[i];
        }
    }
}

TEST(DosNameTest, TenThousandSimilarNamesStayDistinct) {
    std::vector<std::string> names;
    for (int i = 0; i < 10000; ++i) names.push_back("Same prefix " + std::to_string(i) + ".mod");
    std::vector<std::string> dos = dosname::DosNamesForFolder(names);
    std::set<std::string> seen(dos.begin(), dos.end());
    EXPECT_EQ(seen.size(), names.size());
    for (const std::string& d : dos) EXPECT_TRUE(LooksLikeDosName(d)) << d;
}

}  // namespace

// Folders the numbering once took minutes over (it grew with the square of the names that
// share a stem): numbers in host names, three extensions, real 8.3 aliases beside long
// names, one host base with many extensions that shorten alike. Each shape of 60 000 names
// is numbered in well under a second here; the bound only tells that from a hang.
TEST(DosNameTest, LargeFoldersOfSharedStemsAreNumberedAtOnce) {
    using Clock = std::chrono::steady_clock;
    const std::vector<std::function<std::string(int)>> shapes = {
        [](int i) {
            return "file " + std::to_string(i) + (i % 3 == 0 ? ".mod" : i % 3 == 1 ? ".txt" : ".mus");
        },
        [](int i) { return "ab" + std::to_string(i) + " cd.mod"; },
        [](int i) {
            return i % 2 ? "FILE~" + std::to_string(i / 2 + 1) + ".MOD" : "file " + std::to_string(i / 2) + ".mod";
        },
        [](int i) { return "x.mod" + std::to_string(i); },
    };
    for (std::size_t s = 0; s < shapes.size(); ++s) {
        SCOPED_TRACE(shapes[s](12345));
        std::vector<std::string> names;
        for (int i = 0; i < 60000; ++i) names.push_back(shapes[s](i));
        const Clock::time_point start = Clock::now();
        std::vector<std::string> dos = dosname::DosNamesForFolder(names);
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(20));
        EXPECT_EQ(std::set<std::string>(dos.begin(), dos.end()).size(), names.size());
    }
}

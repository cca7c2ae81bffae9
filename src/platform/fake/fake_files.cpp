#include "platform/fake/fake_files.h"

#include "dosnames/dosname.h"
#include "platform/locate.h"

namespace fake {

namespace {

char UpperDrive(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

FakeNode* Child(FakeNode& dir, std::string_view name) {
    for (auto& c : dir.Children)
        if (dosname::SameName(c->Name, name)) return c.get();
    return nullptr;
}

}  // namespace

FakeFiles::FakeFiles() {
    AddDrive('C');
    Drives['C'].Root.IsDir = true;
}

void FakeFiles::AddDrive(char letter) {
    Drive& d = Drives[UpperDrive(letter)];
    d.Root.IsDir = true;
    d.Root.Attributes = platform::AttrDirectory;
}

bool FakeFiles::Split(std::string_view path, char& drive, std::vector<std::string>& parts) {
    drive = CurrentDrive;
    if (path.size() >= 2 && path[1] == ':') {
        drive = UpperDrive(path[0]);
        path.remove_prefix(2);
    }
    auto it = Drives.find(drive);
    if (it == Drives.end()) return false;
    if (!path.empty() && path[0] == '\\')
        parts.clear();
    else
        parts = it->second.Current;
    std::size_t i = 0;
    while (i <= path.size()) {
        std::size_t j = path.find('\\', i);
        if (j == std::string_view::npos) j = path.size();
        std::string_view part = path.substr(i, j - i);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.emplace_back(part);
        }
        i = j + 1;
    }
    return true;
}

FakeNode* FakeFiles::Find(char drive, const std::vector<std::string>& parts) {
    auto it = Drives.find(drive);
    if (it == Drives.end()) return nullptr;
    FakeNode* n = &it->second.Root;
    for (const std::string& p : parts) {
        if (!n->IsDir) return nullptr;
        n = Child(*n, p);
        if (!n) return nullptr;
    }
    return n;
}

FakeNode* FakeFiles::MakeDirs(char drive, const std::vector<std::string>& parts) {
    FakeNode* n = &Drives[drive].Root;
    for (const std::string& p : parts) {
        FakeNode* c = Child(*n, p);
        if (!c) {
            auto node = std::make_unique<FakeNode>();
            node->Name = p;
            node->IsDir = true;
            node->Attributes = platform::AttrDirectory;
            c = node.get();
            n->Children.push_back(std::move(node));
        }
        n = c;
    }
    return n;
}

void FakeFiles::AddDir(std::string_view path, std::uint8_t attributes) {
    char drive;
    std::vector<std::string> parts;
    if (!Split(path, drive, parts)) return;
    MakeDirs(drive, parts)->Attributes = static_cast<std::uint8_t>(attributes | platform::AttrDirectory);
}

void FakeFiles::AddFile(std::string_view path, std::int32_t size, std::uint8_t attributes) {
    char drive;
    std::vector<std::string> parts;
    if (!Split(path, drive, parts) || parts.empty()) return;
    std::string name = parts.back();
    parts.pop_back();
    FakeNode* dir = MakeDirs(drive, parts);
    auto node = std::make_unique<FakeNode>();
    node->Name = name;
    node->Size = size;
    node->Attributes = attributes;
    dir->Children.push_back(std::move(node));
}

void FakeFiles::Remove(std::string_view path) {
    char drive;
    std::vector<std::string> parts;
    if (!Split(path, drive, parts) || parts.empty()) return;
    std::string name = parts.back();
    parts.pop_back();
    FakeNode* dir = Find(drive, parts);
    if (!dir) return;
    for (auto it = dir->Children.begin(); it != dir->Children.end(); ++it)
        if (dosname::SameName((*it)->Name, name)) {
            dir->Children.erase(it);
            return;
        }
}

bool FakeFiles::Exists(std::string_view path) {
    char drive;
    std::vector<std::string> parts;
    return Split(path, drive, parts) && Find(drive, parts) != nullptr;
}

std::string FakeFiles::CurrentDirOf(char drive) {
    auto it = Drives.find(UpperDrive(drive));
    if (it == Drives.end()) return "";
    std::string s(1, UpperDrive(drive));
    s += ":\\";
    for (std::size_t i = 0; i < it->second.Current.size(); ++i) {
        if (i) s += '\\';
        s += dosname::Upper(it->second.Current[i]);
    }
    return s;
}

PathText FakeFiles::CurrentDir() {
    std::string whole = CurrentDirOf(CurrentDrive);
    PathText cut(whole);
    if (cut.Length() < whole.size()) {
        bool known = false;
        for (const CutDir& c : CutDirs) known = known || c.Text == cut.View();
        if (!known) CutDirs.push_back({cut.Str(), CurrentDrive, Drives[CurrentDrive].Current});
    }
    return cut;
}

bool FakeFiles::ChangeDir(std::string_view path) {
    for (const CutDir& c : CutDirs)
        if (dosname::SameName(c.Text, path)) {
            Drives[c.Drive].Current = c.Parts;
            CurrentDrive = c.Drive;
            ChangeDirLog.push_back(std::string(path) + " -> ok");
            return true;
        }
    char drive;
    std::vector<std::string> parts;
    bool ok = Split(path, drive, parts);
    FakeNode* n = ok ? Find(drive, parts) : nullptr;
    ok = n != nullptr && n->IsDir;
    if (ok) {
        // Keep the names as found, so the drive's directory reads back in DOS form.
        Drives[drive].Current = parts;
        if (path.size() >= 2 && path[1] == ':') CurrentDrive = drive;
    }
    ChangeDirLog.push_back(std::string(path) + (ok ? " -> ok" : " -> fail"));
    return ok;
}

bool FakeFiles::FindFirst(std::string_view pattern, std::uint8_t mask, platform::DirSearch& search,
                          platform::SearchMatch& match) {
    ++SearchesStarted;
    search.Matches.clear();
    search.NextIndex = 0;
    FakeNode* dir = Find(CurrentDrive, Drives[CurrentDrive].Current);
    if (dir && dir->IsDir) {
        const std::uint8_t special = platform::AttrHidden | platform::AttrSystem | platform::AttrDirectory;
        for (auto& c : dir->Children) {
            std::uint8_t attr =
                c->IsDir ? static_cast<std::uint8_t>(c->Attributes | platform::AttrDirectory) : c->Attributes;
            if ((attr & special & ~mask) != 0) continue;
            if ((attr & platform::AttrVolume) && !(mask & platform::AttrVolume)) continue;
            std::string upper = dosname::Upper(c->Name);
            if (!dosname::MatchPattern(upper, pattern)) continue;
            platform::SearchMatch m;
            m.Name = upper;
            m.Size = c->IsDir ? 0 : c->Size;
            m.Attributes = attr;
            search.Matches.push_back(m);
        }
    }
    return FindNext(search, match);
}

bool FakeFiles::FindNext(platform::DirSearch& search, platform::SearchMatch& match) {
    if (search.NextIndex >= search.Matches.size()) return false;
    match = search.Matches[search.NextIndex++];
    return true;
}

LongText FakeFiles::LocateFile(std::string_view name, std::string_view dirs) {
    ++Lookups;
    if (DuringLookup) DuringLookup();
    return platform::LocateAmong(name, dirs, [this](std::string_view candidate) {
        char drive;
        std::vector<std::string> parts;
        if (!Split(candidate, drive, parts)) return false;
        FakeNode* n = Find(drive, parts);
        return n && !n->IsDir && !(n->Attributes & platform::AttrVolume);
    });
}

}  // namespace fake

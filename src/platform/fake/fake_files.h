// Drives and folders in memory with DOS names, one current directory per drive.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace fake {

struct FakeNode {
    std::string Name;  // as the test gave it; searches report it upper-cased
    bool IsDir = false;
    std::int32_t Size = 0;
    std::uint8_t Attributes = 0;
    std::vector<std::unique_ptr<FakeNode>> Children;
};

class FakeFiles : public platform::FileSystem {
public:
    FakeFiles();  // drive C: with an empty root, current

    void AddDrive(char letter);
    // Full DOS paths ("C:\ADLIB\SONG.ROL"); missing parent folders are made.
    void AddDir(std::string_view path, std::uint8_t attributes = platform::AttrDirectory);
    void AddFile(std::string_view path, std::int32_t size = 100, std::uint8_t attributes = platform::AttrArchive);
    void Remove(std::string_view path);
    bool Exists(std::string_view path);
    // The current directory that a drive keeps, in DOS form.
    std::string CurrentDirOf(char drive);

    // A directory longer than a path text comes back cut; the cut text leads back to it.
    PathText CurrentDir() override;
    bool ChangeDir(std::string_view path) override;
    bool FindFirst(std::string_view pattern, std::uint8_t mask, platform::DirSearch& search,
                   platform::SearchMatch& match) override;
    bool FindNext(platform::DirSearch& search, platform::SearchMatch& match) override;
    LongText LocateFile(std::string_view name, std::string_view dirs) override;

    std::vector<std::string> ChangeDirLog;  // "path -> ok|fail", every call
    int SearchesStarted = 0;
    int Lookups = 0;
    std::function<void()> DuringLookup;  // called by every LocateFile

private:
    struct Drive {
        FakeNode Root;
        std::vector<std::string> Current;  // path components below the root
    };
    // Resolves a path to its drive and components; false when the drive does not exist.
    bool Split(std::string_view path, char& drive, std::vector<std::string>& parts);
    FakeNode* Find(char drive, const std::vector<std::string>& parts);
    FakeNode* MakeDirs(char drive, const std::vector<std::string>& parts);

    std::map<char, Drive> Drives;
    char CurrentDrive = 'C';
    struct CutDir {
        std::string Text;
        char Drive;
        std::vector<std::string> Parts;
    };
    std::vector<CutDir> CutDirs;
};

}  // namespace fake

// What libadplug opens while a song loads, found in the song's folder by DOS name and read
// whole through song_files, never by the library's own file access.
#pragma once

#include <string>
#include <vector>

#include <adplug/fprovide.h>

namespace player {

// The last part of each name the library asks for is looked up by DOS name in the song's
// folder. Names with one of the bank extensions can be pointed at a given bank instead (the
// MUS player asks for SONG.SND, but play.exe is told which timbre bank to use).
class FolderProvider : public CFileProvider {
public:
    explicit FolderProvider(std::string folder) : Folder(std::move(folder)) {}
    void UseBankFor(std::vector<std::string> extensions, std::string hostPath) {
        BankExtensions = std::move(extensions);
        BankPath = std::move(hostPath);
    }
    binistream* open(std::string name) const override;
    void close(binistream* f) const override;

private:
    std::string Folder;
    std::vector<std::string> BankExtensions;
    std::string BankPath;
};

}  // namespace player

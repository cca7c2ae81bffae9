// Drives over host folders (drive_table.h), seen through DOS names. Every host name is
// seen by its 8.3 name of dosname::FolderNames, and path components are found by that
// name, ignoring case. The process's working directory follows the current drive and
// directory, so a program started from here runs there. Paths are resolved in
// posix_files.cpp, searches run in posix_search.cpp.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/drive_table.h"
#include "platform/posix/folder_listing.h"
#include "platform/posix/handed_out_names.h"

namespace posix {

class PosixFiles : public platform::FileSystem {
public:
    // Starts on the host working directory, on the drive whose folder holds it most closely.
    PosixFiles();
    ~PosixFiles() override;
    PosixFiles(const PosixFiles&) = delete;
    PosixFiles& operator=(const PosixFiles&) = delete;

    // A folder whose DOS form is longer than a path text comes back cut; that cut text
    // leads back to the whole folder when it is changed to.
    PathText CurrentDir() override;
    bool ChangeDir(std::string_view path) override;
    // Regular files and folders only (links followed); "." and ".." below a drive's root.
    // Matches are worked out as they are asked for: only they are looked at with stat.
    bool FindFirst(std::string_view pattern, std::uint8_t mask, platform::DirSearch& search,
                   platform::SearchMatch& match) override;
    bool FindNext(platform::DirSearch& search, platform::SearchMatch& match) override;
    // A candidate qualifies when it resolves to a regular file (links followed).
    LongText LocateFile(std::string_view name, std::string_view dirs) override;

    // The host path of a DOS path taken from the current drive and directory; empty when
    // a drive or a component is not there.
    std::string HostPathOf(std::string_view dosPath);
    // A host path (relative ones from the working directory) in DOS form, on the drive
    // whose folder holds it most closely. Components that do not exist are named as they
    // would be if they did.
    LongText DosPathOf(const std::string& hostPath);
    // A drive's host folder, empty when the letter is no drive.
    std::string DriveFolder(char letter) const;

    // What a program started in the current folder needs to find the files this service
    // named there: for each word that is a DOS name it handed out in that folder (by a
    // search or a lookup), that name and its host file, as the environment entries of
    // handoff/handed_names.h; none when no word is such a name.
    std::vector<std::string> NamesForProgram(const std::vector<std::string>& words);

private:
    // A directory or file on a drive: its components below the drive's folder, by host
    // name and by DOS name.
    struct Place {
        int Drive = -1;
        std::vector<std::string> Host;
        std::vector<std::string> Dos;
    };

    // The host name in the folder that is seen as dosName, or empty text.
    std::string FindHostName(const std::string& folder, std::string_view dosName);

    bool Resolve(std::string_view dosPath, Place& place);
    std::string HostOf(const Place& place) const;
    Place PlaceOfHost(const std::string& absolutePath);
    std::string DosText(const Place& place) const;
    bool Enter(const Place& place);

    DriveTable Drives;
    std::array<Place, 26> Currents;  // each drive's own current directory
    int CurrentDrive = DriveTable::DriveZ;
    ListingCache Listings;
    HandedOutNames HandedOut;
    // The start folder, held open: it is reached again however deep it lies.
    Place Start;
    int StartFd = -1;
    // Places whose DOS form CurrentDir gave cut, by that cut text.
    std::vector<std::pair<std::string, Place>> CutPlaces;
};

}  // namespace posix

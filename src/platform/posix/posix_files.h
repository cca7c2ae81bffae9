// Drives over host folders, seen through DOS names. Z: is "/", C: is $QUIRNET_DRIVE_C (or
// ${XDG_DATA_HOME:-$HOME/.local/share}/quirnet/c), any other letter L is $QUIRNET_DRIVE_L
// when that names a folder; the environment is read once, at construction. Every host
// name is seen by its 8.3 name of dosname::FolderNames, and path components are found by
// that name, ignoring case. The process's working directory follows the current drive and
// directory, so a program started from here runs there.
#pragma once

#include <array>
#include <cstddef>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "dosnames/folder_names.h"
#include "platform/platform.h"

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
    // search or a lookup), that name and its host file. Two environment entries,
    // QUIRNET_FOLDER=<host folder> and QUIRNET_NAMES=<DOS>/<host>/<DOS>/<host>..., or none
    // when no word is such a name. Bounded by the words, whatever the folder's size.
    std::vector<std::string> NamesForProgram(const std::vector<std::string>& words);

private:
    // A directory or file on a drive: its components below the drive's folder, by host
    // name and by DOS name.
    struct Place {
        int Drive = -1;
        std::vector<std::string> Host;
        std::vector<std::string> Dos;
    };

    // One folder's names as last read. A listing is used again only while the folder's
    // identity and change time are the same and that change lay well before the reading,
    // so that no change can hide within the file system's timestamp granularity.
    struct Listing {
        dev_t Dev = 0;
        ino_t Ino = 0;
        timespec Changed{};
        bool Reusable = false;
        dosname::FolderNames Names;
    };
    // The folder's names, or null when it cannot be read; fd, when given, is the folder
    // itself (so that folders deeper than a path can name are read too).
    std::shared_ptr<Listing> ListFolder(const std::string& folder, int fd = -1);
    // The host name in the folder that is seen as dosName, or empty text.
    std::string FindHostName(const std::string& folder, std::string_view dosName);
    void Remember(const std::string& folder, std::string_view dos, std::string_view host);

    bool Resolve(std::string_view dosPath, Place& place);
    std::string HostOf(const Place& place) const;
    Place PlaceOfHost(const std::string& absolutePath);
    std::string DosText(const Place& place) const;
    bool Enter(const Place& place);

    std::array<std::string, 26> Folders;  // empty: no such drive
    std::array<Place, 26> Currents;       // each drive's own current directory
    int CurrentDrive = 25;
    std::map<std::string, std::shared_ptr<Listing>> Listings;
    // Per host folder, the DOS names handed out there and the host names they stood for.
    std::map<std::string, std::map<std::string, std::string>> HandedOut;
    // The start folder, held open: it is reached again however deep it lies.
    Place Start;
    int StartFd = -1;
    // Places whose DOS form CurrentDir gave cut, by that cut text.
    std::vector<std::pair<std::string, Place>> CutPlaces;
};

}  // namespace posix

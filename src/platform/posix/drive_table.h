// The drives over host folders: Z: is "/", C: is $QUIRNET_DRIVE_C (or
// ${XDG_DATA_HOME:-$HOME/.local/share}/quirnet/c), any other letter L is $QUIRNET_DRIVE_L
// when that names a folder. The environment is read once, at construction.
#pragma once

#include <array>
#include <string>

namespace posix {

class DriveTable {
public:
    static constexpr int DriveC = 2;
    static constexpr int DriveZ = 25;

    DriveTable();

    // The drive's host folder (0 is A:), empty when it is no drive. C: is a drive even while
    // its folder is missing.
    const std::string& Folder(int drive) const { return Folders[drive]; }
    // The drive whose folder holds the absolute path most closely; between equal folders
    // C: first, then by letter; Z: holds every path.
    int Closest(const std::string& absolutePath) const;

private:
    std::array<std::string, 26> Folders;
};

}  // namespace posix

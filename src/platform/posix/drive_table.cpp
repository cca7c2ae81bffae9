#include "platform/posix/drive_table.h"

#include <cstdlib>

#include "platform/posix/host_path.h"

namespace posix {

DriveTable::DriveTable() {
    for (int i = 0; i < 26; ++i) {
        if (i == DriveC || i == DriveZ) continue;
        std::string var = "QUIRNET_DRIVE_";
        var += static_cast<char>('A' + i);
        const char* v = std::getenv(var.c_str());
        if (v && *v) {
            std::string folder = Canonical(v);
            if (IsFolder(folder)) Folders[i] = folder;
        }
    }
    Folders[DriveZ] = "/";
    const char* c = std::getenv("QUIRNET_DRIVE_C");
    if (c && *c) {
        Folders[DriveC] = Canonical(c);
    } else {
        const char* xdg = std::getenv("XDG_DATA_HOME");
        const char* home = std::getenv("HOME");
        std::string data;
        if (xdg && xdg[0] == '/')
            data = xdg;
        else if (home && *home)
            data = std::string(home) + "/.local/share";
        if (!data.empty()) Folders[DriveC] = Canonical(data + "/quirnet/c");
    }
}

int DriveTable::Closest(const std::string& absolutePath) const {
    int best = DriveZ;
    for (int i = 0; i < 26; ++i) {
        const std::string& f = Folders[i];
        if (f.empty()) continue;
        bool inside = f == "/" || absolutePath == f ||
                      (absolutePath.size() > f.size() && absolutePath.compare(0, f.size(), f) == 0 &&
                       absolutePath[f.size()] == '/');
        if (inside && (f.size() > Folders[best].size() ||
                       (f.size() == Folders[best].size() && (i == DriveC || (best != DriveC && i < best)))))
            best = i;
    }
    return best;
}

}  // namespace posix

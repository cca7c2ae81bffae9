// The names of the folders the file service read last, kept while they cannot have changed.
#pragma once

#include <ctime>
#include <map>
#include <memory>
#include <string>

#include <sys/types.h>

#include "dosnames/folder_names.h"

namespace posix {

// One folder's names as read. It is used again only while the folder's identity and change
// time are the same and that change lay well before the reading, so that no change can
// hide within the file system's timestamp granularity.
struct Listing {
    dev_t Dev = 0;
    ino_t Ino = 0;
    timespec Changed{};
    bool Reusable = false;
    dosname::FolderNames Names;
};

class ListingCache {
public:
    // The folder's names, or null when it cannot be read; fd, when given, is the folder
    // itself (so that folders deeper than a path can name are read too). A search in
    // progress keeps the listing it started on, whatever the cache lets go of.
    std::shared_ptr<Listing> List(const std::string& folder, int fd = -1);

private:
    std::map<std::string, std::shared_ptr<Listing>> Listings;
};

}  // namespace posix

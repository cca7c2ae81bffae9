// The host environment as the shell sees it: PATH as its folders in DOS form joined by
// ";", and COMSPEC, where the host sets none, naming the bundled quirnet-cmd of the
// helpers' folder. Taken once, at construction; the one place that decides COMSPEC, for
// the shell and for the programs it starts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/posix_files.h"

namespace posix {

// Where the bundled command interpreter lies: in the helpers' folder.
std::string BundledInterpreter();

class PosixEnvironment : public platform::Environment {
public:
    // envp: "NAME=value" entries ending in a null pointer; the process's own by default.
    explicit PosixEnvironment(PosixFiles& files, char** envp = nullptr);
    ~PosixEnvironment() override;
    PosixEnvironment(const PosixEnvironment&) = delete;
    PosixEnvironment& operator=(const PosixEnvironment&) = delete;

    std::size_t EntryCount() override { return Entries.size(); }
    std::string_view Entry(std::size_t index) override { return Entries[index]; }

    // What a started program gets: the host's entries as they came, and COMSPEC with the
    // interpreter's host path where the host set none.
    const std::vector<std::string>& ChildEntries() const { return Child; }

private:
    std::vector<std::string> Entries;
    std::vector<std::string> Child;
    // The helpers' folder, held open for the shell's COMSPEC (see the constructor).
    int HelperFolderFd = -1;
};

}  // namespace posix

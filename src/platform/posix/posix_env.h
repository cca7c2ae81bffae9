// The host environment as the shell sees it: PATH as its folders in DOS form joined by
// ";", and COMSPEC, where the host sets none, naming the bundled quirnet-cmd of the
// helpers' folder. Taken at construction, worked out when first asked for: only a program
// start reads the entries, and the DOS form of PATH costs a walk through every folder it
// names. The one place that decides COMSPEC, for the shell and for the programs it starts.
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

    std::size_t EntryCount() override;
    std::string_view Entry(std::size_t index) override;

    // What a started program gets: the host's entries as they came, and COMSPEC with the
    // interpreter's host path where the host set none.
    const std::vector<std::string>& ChildEntries();

private:
    void AddComspec();

    PosixFiles& Files;
    std::vector<std::string> Entries;
    std::vector<std::string> Child;
    bool HaveComspec = false;
    bool ComspecAdded = false;
    // Which entries are PATH still in its host form, its folders made absolute.
    std::vector<bool> HostPath;
    // The helpers' folder, held open for the shell's COMSPEC (see AddComspec).
    int HelperFolderFd = -1;
};

}  // namespace posix

// Programs run straight from their file: the DOS path is turned into the host file, the
// command tail split at blanks into arguments, and no shell ever sees either.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/child_terminal.h"
#include "platform/posix/posix_files.h"

namespace posix {

class PosixPrograms : public platform::Programs {
public:
    // Outcomes when nothing ran: as the system would report them.
    static constexpr int FileNotFound = 2;
    static constexpr int CannotStart = 8;
    // The child's status when its program could not be executed.
    static constexpr int ExecFailed = 127;

    PosixPrograms(PosixFiles& files, ChildTerminal& terminal);

    // A path that begins with "/" is taken as a host path (a COMSPEC set by the host);
    // anything else as a DOS path. The child gets the host environment (plus COMSPEC
    // where the host set none), default SIGINT, SIGQUIT and SIGPIPE and no blocked
    // signals. The result is the exit status, or 128 + the signal that ended it.
    int RunProgram(const PathText& path, const platform::TailText& tail) override;
    void HandOverVectors() override;
    void TakeBackVectors() override;

    // The tail's words, split at blanks and tabs.
    static std::vector<std::string> SplitTail(std::string_view tail);

private:
    PosixFiles& Files;
    ChildTerminal& Terminal;
};

}  // namespace posix

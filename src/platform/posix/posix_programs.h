// Programs run straight from their file: the DOS path is turned into the host file, the
// command tail split at blanks into arguments, and no shell ever sees either.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/child_terminal.h"
#include "platform/posix/posix_env.h"
#include "platform/posix/posix_files.h"

namespace posix {

class PosixPrograms : public platform::Programs {
public:
    // Outcomes when nothing ran: as the system would report them.
    static constexpr int FileNotFound = 2;
    static constexpr int CannotStart = 8;
    // The child's status when its program could not be executed.
    static constexpr int ExecFailed = 127;

    PosixPrograms(PosixFiles& files, ChildTerminal& terminal, PosixEnvironment& env);

    // A path that begins with "/" is taken as a host path (a COMSPEC of the host's, or the
    // environment's own for the bundled interpreter); anything else as a DOS path. The
    // child gets the environment's ChildEntries, default SIGINT, SIGQUIT, SIGPIPE and
    // job-control signals, no blocked signals, no core files, and a process group of its own
    // that is the terminal's foreground while it runs. A stop of the child stops the shell
    // with it. The keys the shell had not acted on go with it (QUIRNET_KEYS, the only one
    // it gets), and, inside the shell's alternate screen, the page shown at HandOverVectors
    // (QUIRNET_PAGE). The result is the exit status, or 128 + the signal that ended it.
    int RunProgram(const PathText& path, const platform::TailText& tail) override;
    void HandOverVectors() override;
    void TakeBackVectors() override;

    // An environment entry as the child gets it: a relative QUIRNET_RENDER_DIR is taken
    // from the folder the shell started in, so that a render never lands in a song folder.
    static std::string ChildEntry(const std::string& entry, const std::string& startFolder);

    // The tail's words, split at blanks and tabs.
    static std::vector<std::string> SplitTail(std::string_view tail);

private:
    // The child's environment for a run with these arguments: the names handed out for
    // them first, then the environment's entries as the child gets them, then the keys.
    std::vector<std::string> ChildEnvironment(const std::vector<std::string>& args);
    // Waits for the child's end, stopping with it whenever it stops; its outcome.
    int WaitForChild(pid_t pid);

    PosixFiles& Files;
    ChildTerminal& Terminal;
    PosixEnvironment& Env;
    std::string StartFolder;  // the host working directory at construction
    std::string TypedAhead;   // PC key bytes taken for the next program that starts
    std::string ShellPage;    // the page entry for the programs of this hand-over, if any
};

}  // namespace posix

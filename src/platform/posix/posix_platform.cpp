#include "platform/posix/posix_platform.h"

#include <optional>

#include "platform/posix/no_terminal.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_cmdline.h"
#include "platform/posix/posix_env.h"
#include "platform/posix/posix_files.h"
#include "platform/posix/posix_programs.h"
#include "platform/posix/posix_terminal.h"
#include "platform/posix/usage.h"

namespace posix {

int RunShell(int argc, char** argv, int (*shellMain)(), bool (*helpRequested)()) {
    if (std::optional<int> answered = AnswerInfoRequest(CommandWords(argc, argv))) return *answered;
    static PosixTerminal terminal;
    if (!terminal.Open()) return RunWithoutTerminal(argc, argv, shellMain, helpRequested);
    static PosixFiles files;
    static PosixClock clock;
    static PosixEnvironment env(files);
    static PosixCommandLine args(argc, argv, files);
    static PosixPrograms programs(files, terminal, env);

    platform::Services s;
    s.Video = &terminal;
    s.Cursor = &terminal;
    s.Display = &terminal;
    s.Keys = &terminal;
    s.Sound = &terminal;
    s.Time = &clock;
    s.Files = &files;
    s.Env = &env;
    s.Run = &programs;
    s.Args = &args;
    s.Break = &terminal;
    platform::UseServices(s);
    return shellMain();
}

}  // namespace posix

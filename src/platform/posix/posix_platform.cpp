#include "platform/posix/posix_platform.h"

#include <cstdio>

#include "platform/posix/child_terminal.h"
#include "platform/posix/display.h"
#include "platform/posix/keys.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_cmdline.h"
#include "platform/posix/posix_env.h"
#include "platform/posix/posix_files.h"
#include "platform/posix/posix_programs.h"
#include "platform/posix/speaker.h"
#include "platform/posix/tty.h"

namespace posix {

namespace {

// Around a child: the page shown with the cursor, the terminal handed over; after it,
// nothing the terminal shows is known.
class ShellChildTerminal final : public ChildTerminal {
public:
    explicit ShellChildTerminal(PosixDisplay& display) : Display(display) {}
    void SuspendForChild() override {
        if (tty::ChildRunning()) return;
        Display.Show(true);
        tty::HandOverToChild();
    }
    void ResumeAfterChild() override {
        if (!tty::ChildRunning()) return;
        tty::TakeBackFromChild();
        Display.Invalidate();
    }

private:
    PosixDisplay& Display;
};

}  // namespace

int RunShell(int argc, char** argv, int (*shellMain)()) {
    static PosixDisplay display;
    if (!tty::Open() || !display.Start()) {
        std::fprintf(stderr, "quirnet: no controlling terminal\n");
        return 1;
    }
    static PosixKeyboard keys([] { display.Show(); });
    static PosixSpeaker speaker(display, keys);
    static ShellChildTerminal child(display);
    static PosixFiles files;
    static PosixClock clock;
    static PosixEnvironment env(files);
    static PosixCommandLine args(argc, argv, files);
    static PosixPrograms programs(files, child);

    platform::Services s;
    s.Video = &display;
    s.Cursor = &display;
    s.Display = &display;
    s.Keys = &keys;
    s.Sound = &speaker;
    s.Time = &clock;
    s.Files = &files;
    s.Env = &env;
    s.Run = &programs;
    s.Args = &args;
    s.Break = &keys;
    platform::UseServices(s);
    return shellMain();
}

}  // namespace posix

// The posix back end's entry: the posix services assembled, and the process around the
// shell: --help and --version are answered before the terminal is taken; without a
// controlling terminal only a help request is answered (RunWithoutTerminal).
#include <optional>
#include <string>

#include "platform/run_main.h"

#include "platform/posix/child_terminal.h"
#include "platform/posix/no_terminal.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_cmdline.h"
#include "platform/posix/posix_display.h"
#include "platform/posix/posix_env.h"
#include "platform/posix/posix_files.h"
#include "platform/posix/posix_keyboard.h"
#include "platform/posix/posix_programs.h"
#include "platform/posix/posix_speaker.h"
#include "platform/posix/usage.h"
#include "platform/tty/terminfo.h"
#include "platform/tty/tty.h"

namespace posix {

namespace {

// Around a child: the page shown, the cursor as the shell shaped it (a program sets its
// own), the terminal handed over; after it, nothing the terminal shows is known.
class ShellChildTerminal final : public ChildTerminal {
public:
    ShellChildTerminal(PosixDisplay& display, PosixKeyboard& keys) : Display(display), Keys(keys) {}
    std::string TakeTypedAhead() override { return tty::ChildRunning() ? std::string() : Keys.TakeAllKeys(); }
    void GiveBackTypedAhead(std::string_view pcKeys) override { Keys.HandIn(pcKeys); }
    void SuspendForChild() override {
        if (tty::ChildRunning()) return;
        Display.ShowForChild();
        tty::HandOverToChild();
    }
    void ResumeAfterChild() override {
        if (!tty::ChildRunning()) return;
        tty::TakeBackFromChild();
        Keys.DiscardKeys();
        Display.Invalidate();
    }
    int ForegroundTerminal() override { return tty::ForegroundFd(); }
    void ChildStarted(pid_t group, bool foreground) override { tty::ChildStarted(group, foreground); }
    void ChildEnded() override { tty::ChildEnded(); }
    bool InAlternateScreen() override { return tty::FullScreenMarked(); }
    bool PageOnDisplay(platform::Page& page) override { return tty::FullScreenMarked() && Display.PageShown(page); }
    void ChildStopped() override {
        const bool full = tty::FullScreenMarked();
        tty::StopForChild();
        // Continued: the shell screen under the child again, as it was before the stop.
        if (full) {
            ResumeAfterChild();
            SuspendForChild();
        }
        tty::ContinueChild();
    }

private:
    PosixDisplay& Display;
    PosixKeyboard& Keys;
};

}  // namespace

}  // namespace posix

int platform::RunMain(int argc, char** argv, int (*shellMain)(), bool (*helpRequested)()) {
    using namespace posix;
    if (std::optional<int> answered = AnswerInfoRequest(CommandWords(argc, argv))) return *answered;
    static PosixDisplay display;
    // Ctrl-C is the shell's break and Ctrl-\ and Ctrl-Z are keys: none is a signal.
    tty::KeyboardSignals(false);
    // A terminal that can only print lines is refused, as other full-screen programs do.
    if (TermIsDumb())
        return RunWithoutTerminal(argc, argv, shellMain, helpRequested,
                                  "the terminal type \"dumb\" cannot show a full screen; set TERM to your "
                                  "terminal's type (xterm-256color, linux, ...)");
    if (!tty::Open() || !display.Start()) return RunWithoutTerminal(argc, argv, shellMain, helpRequested);
    static PosixKeyboard keys([] { display.Show(); });
    static PosixSpeaker speaker(display, keys);
    static ShellChildTerminal child(display, keys);
    static PosixFiles files;
    static PosixClock clock;
    static PosixEnvironment env(files);
    static PosixCommandLine args(argc, argv, files);
    static PosixPrograms programs(files, child, env);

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

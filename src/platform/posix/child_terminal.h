// What running a child program asks of the terminal: the posix program runner calls it,
// the posix terminal provides it.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/tty/tty.h"

namespace posix {

class ChildTerminal {
public:
    virtual ~ChildTerminal() = default;
    // Every key the shell has not acted on, taken out as PC key bytes (a byte, or 0 and a
    // scan code) for the program about to start; the shell never sees them again. Asked
    // before SuspendForChild, while the shell still owns the terminal's input (after it,
    // the keys are the child's own and none are taken).
    virtual std::string TakeTypedAhead() { return {}; }
    // Keys taken for a program that did not start: the shell's again, ahead of the
    // terminal's.
    virtual void GiveBackTypedAhead(std::string_view pcKeys) { (void)pcKeys; }
    // Shows the page, then gives the terminal its normal (cooked, echoing) mode with the
    // shell screen still on display; the shell ignores SIGINT from here.
    virtual void SuspendForChild() = 0;
    // Raw mode and the shell's own break handling again; the next show repaints in full.
    // Keys typed while the child had the terminal were the child's: the shell drops them.
    virtual void ResumeAfterChild() = 0;

    // The terminal's descriptor while this process is its foreground, so that a child can
    // be given it; -1 otherwise.
    virtual int ForegroundTerminal() = 0;
    // The child's process group: from here a signal that ends the shell ends it first, and
    // with `foreground` it is the terminal's foreground group.
    virtual void ChildStarted(pid_t group, bool foreground) = 0;
    // The foreground back to the shell's own group; the group is forgotten.
    virtual void ChildEnded() = 0;
    // The child's group has stopped (Ctrl-Z): the terminal is handed back and the shell
    // stops too. Once continued, the shell screen and the child's own terminal modes
    // come back, and the group gets the foreground and continues.
    virtual void ChildStopped() = 0;
    // Whether the shell screen is on display in the alternate screen: a child that draws a
    // screen of its own must not enter that a second time, or the user's cursor is lost.
    virtual bool InAlternateScreen() = 0;
    // The page the shell screen shows while it is on display, for a child that draws over it
    // to give back what lay under its drawing; false when no page is on display.
    virtual bool PageOnDisplay(platform::Page& page) {
        (void)page;
        return false;
    }
};

}  // namespace posix

#include "platform/tty/terminfo.h"

#include <cstdlib>
#include <string>

#include <unistd.h>

#include <vector>
#include "platform/tty/console_screen.h"

// Last: its capability macros (lines, columns, bell ...) must meet no other header.
#include <term.h>

namespace posix {

namespace {

bool Present(const char* capability) {
    return capability != nullptr && capability != reinterpret_cast<const char*>(-1);
}

// tputs works the padding out and hands the bytes to a function of one int.
std::string* PadTarget = nullptr;
int PadAppend(int ch) {
    PadTarget->push_back(static_cast<char>(ch));
    return ch;
}

std::string Padded(const char* capability) {
    std::string out;
    if (!Present(capability)) return out;
    PadTarget = &out;
    tputs(capability, 1, PadAppend);
    PadTarget = nullptr;
    return out;
}

std::string Ready(const char* name) { return Padded(tigetstr(name)); }

std::string Raw(const char* name) {
    const char* capability = tigetstr(name);
    return Present(capability) ? std::string(capability) : std::string();
}

std::string With(const std::string& capability, int a, int b) {
    if (capability.empty()) return {};
    return Padded(tiparm(capability.c_str(), a, b));
}

}  // namespace

bool TermIsDumb() {
    const char* term = std::getenv("TERM");
    return term != nullptr && std::string(term) == "dumb";
}

std::string TermOrGuess(int fd) {
    const char* termVariable = std::getenv("TERM");
    if (termVariable != nullptr && *termVariable != '\0') return termVariable;
    // No type given: the Linux console's own, else what nearly every terminal window speaks
    // (an alternate screen that keeps the user's, colours). vt100 would lose the screen.
    const char* terminal = ttyname(fd);
    return console::ScreenDevicePath(terminal ? terminal : "").empty() ? "xterm" : "linux";
}

bool LoadTermCaps(int fd, vt::TermCaps& caps) {
    if (TermIsDumb()) return false;
    const std::string term = TermOrGuess(fd);
    std::vector<std::string> candidates = {term};
    if (term.find("256") != std::string::npos) candidates.push_back("xterm-256color");
    for (const char* family : {"xterm", "rxvt", "screen", "tmux", "color"})
        if (term.find(family) != std::string::npos) {
            candidates.push_back("xterm");
            break;
        }
    candidates.push_back("vt100");
    bool found = false;
    for (const std::string& name : candidates) {
        if (name.empty()) continue;
        int error = 0;
        if (setupterm(name.c_str(), fd, &error) != 0) continue;  // OK lives in curses.h
        if (Present(tigetstr("cup"))) {
            caps.Name = name;
            found = true;
            break;
        }
        del_curterm(cur_term);
        cur_term = nullptr;
    }
    if (!found) return false;

    caps.Sgr0 = Ready("sgr0");
    caps.Bold = Ready("bold");
    caps.Underline = Ready("smul");
    caps.Reverse = Ready("rev");
    caps.Clear = Ready("clear");
    caps.CursorHidden = Ready("civis");
    caps.CursorNormal = Ready("cnorm");
    caps.EnterAlternate = Ready("smcup");
    caps.LeaveAlternate = Ready("rmcup");
    caps.InsertOff = Ready("rmir");
    caps.Bell = Ready("bel");
    if (caps.Bell.empty()) caps.Bell.push_back('\a');
    caps.AutoMarginOff = Ready("rmam");
    caps.AutoMarginOn = Ready("smam");
    caps.Cup = Raw("cup");
    caps.Setaf = Raw("setaf");
    caps.Setab = Raw("setab");
    caps.ScrollRegion = Raw("csr");
    caps.WithParameters = With;
    caps.AutoMargin = tigetflag("am") > 0;
    caps.LateWrap = tigetflag("xenl") > 0;
    const int colours = tigetnum("colors");
    const bool canColour = colours > 0 && !caps.Setaf.empty() && !caps.Setab.empty() && !caps.Sgr0.empty();
    caps.Depth = canColour ? vt::DepthFor(colours, tigetflag("RGB") > 0) : vt::ColourDepth::None;
    return true;
}

}  // namespace posix

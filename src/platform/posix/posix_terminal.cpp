#include "platform/posix/posix_terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <linux/kd.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/posix/cp437.h"

// Last: its macros (erase, clear, move, timeout ...) must not meet any other header.
#define NCURSES_WIDECHAR 1
#include <curses.h>
// From term.h, whose capability macros (lines, columns, bell ...) would be worse still.
extern "C" int tputs(const char* str, int affcnt, int (*putc)(int));

namespace posix {

namespace {

// Everything a signal handler needs to hand the terminal back, prepared beforehand
// so that the handlers use nothing but write, tcsetattr and ioctl.
struct HandBackState {
    int Fd = -1;
    struct termios Saved {};
    struct termios Raw {};
    volatile sig_atomic_t TermiosChanged = 0;  // raw mode is in force
    volatile sig_atomic_t FullScreen = 0;      // the alternate screen is on display
    volatile sig_atomic_t ColoursChanged = 0;  // line mode left colours set
    volatile sig_atomic_t ConsoleTone = 0;     // the console speaker may be sounding
    volatile sig_atomic_t BreakSignal = 0;
    volatile sig_atomic_t ResizeSignal = 0;
    volatile sig_atomic_t Continued = 0;  // back from a stop: the screen was handed back
    char LeaveFull[256] = {};  // sgr0, cnorm, rmcup
    std::size_t LeaveFullLength = 0;
    char DefaultColours[64] = {};  // sgr0
    std::size_t DefaultColoursLength = 0;
    int WakeRead = -1, WakeWrite = -1;
    volatile pid_t ChildGroup = 0;                 // a child's group runs: it ends with us
    volatile sig_atomic_t ForegroundGiven = 0;     // ... and has the terminal's foreground
};

HandBackState G;
PosixTerminal* Active = nullptr;
char AltStack[64 * 1024];

void WriteAll(int fd, const char* data, std::size_t length) {
    while (length > 0) {
        ssize_t n = write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;  // a dead terminal takes nothing more
        }
        data += n;
        length -= static_cast<std::size_t>(n);
    }
}

// tcsetpgrp from a background group would stop us with SIGTTOU.
void Foreground(pid_t group) {
    sigset_t ttou, old;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &old);
    tcsetpgrp(G.Fd, group);
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

// The child's group gets `signal`, up to a second to end, then SIGKILL; async-signal-safe.
void EndChildGroup(int signal) {
    const pid_t group = G.ChildGroup;
    if (group <= 0) return;
    G.ChildGroup = 0;
    kill(-group, signal);
    kill(-group, SIGCONT);  // a stopped group would not see it
    struct timespec start {}, now {};
    clock_gettime(CLOCK_MONOTONIC, &start);
    int status = 0;
    for (;;) {
        if (waitpid(group, &status, WNOHANG) == group) break;
        clock_gettime(CLOCK_MONOTONIC, &now);
        if ((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000 >= 1000) break;
        struct timespec tick {0, 10 * 1000000L};
        nanosleep(&tick, nullptr);
    }
    // What is left of the group (the child itself, or what it started) is killed.
    if (kill(-group, 0) == 0) {
        kill(-group, SIGKILL);
        while (waitpid(group, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

// The one hand-back routine; async-signal-safe and harmless when repeated.
void RestoreTerminal() {
    const int savedErrno = errno;
    if (G.Fd >= 0 && G.ForegroundGiven) {
        G.ForegroundGiven = 0;
        Foreground(getpgrp());
    }
    if (G.Fd >= 0) {
        if (G.ConsoleTone) {
            ioctl(G.Fd, KIOCSOUND, 0);
            G.ConsoleTone = 0;
        }
        if (G.FullScreen) {
            G.FullScreen = 0;
            G.ColoursChanged = 0;
            WriteAll(G.Fd, G.LeaveFull, G.LeaveFullLength);
        } else if (G.ColoursChanged) {
            G.ColoursChanged = 0;
            WriteAll(G.Fd, G.DefaultColours, G.DefaultColoursLength);
        }
        if (G.TermiosChanged) {
            G.TermiosChanged = 0;
            tcsetattr(G.Fd, TCSAFLUSH, &G.Saved);
        }
    }
    errno = savedErrno;
}

void Wake() {
    const int savedErrno = errno;
    if (G.WakeWrite >= 0) {
        const char b = 1;
        ssize_t ignored = write(G.WakeWrite, &b, 1);
        (void)ignored;
    }
    errno = savedErrno;
}

void RestoreAtExit() {
    if (Active != nullptr) Active->FlushLine();
    RestoreTerminal();
}

void OnBreak(int) {
    G.BreakSignal = 1;
    Wake();
}

void OnResize(int) {
    G.ResizeSignal = 1;
    Wake();
}

void OnEnd(int signal) {
    EndChildGroup(signal);
    RestoreTerminal();
    _exit(128 + signal);
}

// Any other signal that ends a process: the child asked to end, the terminal handed back,
// then the signal's own end (a core where it gives one, a crash still a crash).
void OnFatal(int signal) {
    EndChildGroup(SIGTERM);
    RestoreTerminal();
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(signal, &dfl, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    _exit(128 + signal);
}

constexpr int FatalSignals[] = {SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGVTALRM, SIGPROF,
                                SIGXCPU, SIGXFSZ, SIGPOLL, SIGSYS, SIGTRAP};
constexpr int CrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void Install(int signal, void (*handler)(int), int flags = SA_RESTART) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    sigaction(signal, &action, nullptr);
}

// A stop (kill -TSTP, or Ctrl-Z while a child has the cooked terminal) hands the
// terminal back for the user's shell and takes it again on continue.
void OnStop(int) {
    const int savedErrno = errno;
    if (G.ChildGroup > 0) {
        // The child's group stops first; the shell follows once it sees that.
        kill(-G.ChildGroup, SIGTSTP);
        errno = savedErrno;
        return;
    }
    const bool wasFull = G.FullScreen != 0, wasRaw = G.TermiosChanged != 0;
    RestoreTerminal();
    Install(SIGTSTP, SIG_DFL, 0);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    raise(SIGTSTP);
    // Continued.
    Install(SIGTSTP, OnStop);
    if (wasRaw && G.Fd >= 0) {
        tcsetattr(G.Fd, TCSADRAIN, &G.Raw);
        G.TermiosChanged = 1;
    }
    if (wasFull) G.Continued = 1;
    errno = savedErrno;
    Wake();
}

long long NowMs() {
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void EnsureUtf8Locale() {
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    if (codeset == nullptr || std::strcmp(codeset, "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

// A terminfo string with its padding worked out, or empty.
std::string* TputsTarget = nullptr;
int TputsAppend(int ch) {
    TputsTarget->push_back(static_cast<char>(ch));
    return ch;
}

std::string Expand(const char* capability) {
    std::string out;
    if (capability == nullptr || capability == reinterpret_cast<const char*>(-1)) return out;
    TputsTarget = &out;
    tputs(capability, 1, TputsAppend);
    TputsTarget = nullptr;
    return out;
}

bool Present(const char* capability) {
    return capability != nullptr && capability != reinterpret_cast<const char*>(-1);
}

std::string Capability(const char* name) { return Expand(tigetstr(name)); }

std::string Parameterised(const char* name, int value) {
    const char* capability = tigetstr(name);
    return Present(capability) ? Expand(tiparm(capability, value)) : std::string();
}

void CopyInto(char* target, std::size_t capacity, std::size_t& length, const std::string& text) {
    length = text.size() < capacity ? text.size() : capacity;
    std::memcpy(target, text.data(), length);
}

constexpr char SizeNote[] = "QUIRNET needs 80 x 25";

}  // namespace

// ncurses renders into a memory file rather than the terminal: it flushes its own
// buffer every few hundred bytes, so writing to the terminal directly would tear an
// update into many writes. The update is then sent in one write, and ncurses never
// touches the terminal's modes, which stay in one place here.
struct PosixTerminal::Curses {
    SCREEN* Screen = nullptr;
    FILE* File = nullptr;
    int Fd = -1;
    std::string EnterFull;  // smcup, for coming back behind ncurses' back
    std::string ExitFull;   // rmcup
    bool Suspended = false;  // in endwin while a child has the terminal
    std::string Bell;
    std::string Out;
    // For updates sent without ncurses.
    const char* Cup = nullptr;
    const char* Setaf = nullptr;
    const char* Setab = nullptr;
    std::string Sgr0, BoldOn, UnderlineOn, ReverseOn;

    ~Curses() {
        if (Screen != nullptr) delscreen(Screen);
        if (File != nullptr) std::fclose(File);
    }

    // What ncurses wrote since the last call.
    void Collect() {
        const off_t size = lseek(Fd, 0, SEEK_CUR);
        if (size > 0) {
            const std::size_t start = Out.size();
            Out.resize(start + static_cast<std::size_t>(size));
            const ssize_t got = pread(Fd, Out.data() + start, static_cast<std::size_t>(size), 0);
            Out.resize(start + (got > 0 ? static_cast<std::size_t>(got) : 0));
        }
        if (ftruncate(Fd, 0) != 0) return;
        lseek(Fd, 0, SEEK_SET);
    }
};

PosixTerminal::PosixTerminal() {
    for (platform::Cell& c : Colour.Cells) c = {' ', 0x07};
    for (platform::Cell& c : Mono.Cells) c = {' ', 0x07};
    Shown = Colour;
}

PosixTerminal::~PosixTerminal() {
    if (Tty < 0) return;
    HandBack();
    if (Active == this) Active = nullptr;
    Nc.reset();
}

bool PosixTerminal::Open() {
    if (Tty >= 0) return true;
    if (Active != nullptr) return false;
    const int fd = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct termios saved {};
    if (tcgetattr(fd, &saved) != 0) {
        close(fd);
        return false;
    }
    static bool registered = false;
    if (!registered) {
        std::atexit(RestoreAtExit);
        registered = true;
    }
    Tty = fd;
    Active = this;
    G.Fd = fd;
    G.Saved = saved;
    G.Raw = saved;
    G.Raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON);
    G.Raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    G.Raw.c_cflag |= CS8;
    G.Raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
    G.Raw.c_cc[VMIN] = 1;
    G.Raw.c_cc[VTIME] = 0;

    int wake[2];
    if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) == 0) {
        G.WakeRead = wake[0];
        G.WakeWrite = wake[1];
    }
    stack_t stack {};
    stack.ss_sp = AltStack;
    stack.ss_size = sizeof AltStack;
    sigaltstack(&stack, nullptr);
    // Ours before ncurses starts, so that it installs none of its own.
    Install(SIGTERM, OnEnd);
    Install(SIGHUP, OnEnd);
    Install(SIGWINCH, OnResize);
    Install(SIGTSTP, OnStop);
    for (int s : FatalSignals) Install(s, OnFatal);
    for (int s : CrashSignals) Install(s, OnFatal, SA_ONSTACK | SA_RESETHAND);

    EnsureUtf8Locale();
    if (!StartCurses()) {
        Nc.reset();
        G.Fd = -1;
        Active = nullptr;
        close(Tty);
        Tty = -1;
        return false;
    }
    ConsoleSound = ioctl(Tty, KIOCSOUND, 0) == 0;
    return true;
}

bool PosixTerminal::StartCurses() {
    Nc = std::make_unique<Curses>();
    Nc->Fd = memfd_create("quirnet-screen", MFD_CLOEXEC);
    if (Nc->Fd < 0) return false;
    Nc->File = fdopen(Nc->Fd, "w+");
    if (Nc->File == nullptr) {
        close(Nc->Fd);
        return false;
    }
    std::setvbuf(Nc->File, nullptr, _IONBF, 0);

    // The memory file has no size: ncurses takes it from LINES and COLUMNS, which are
    // set just for the start and put back, so that no child inherits them.
    struct winsize ws {};
    if (ioctl(Tty, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
        Rows = ws.ws_row;
        Columns = ws.ws_col;
    }
    std::optional<std::string> oldLines, oldColumns;
    if (const char* v = std::getenv("LINES")) oldLines = v;
    if (const char* v = std::getenv("COLUMNS")) oldColumns = v;
    setenv("LINES", std::to_string(Rows).c_str(), 1);
    setenv("COLUMNS", std::to_string(Columns).c_str(), 1);
    // ncurses catches SIGINT when it finds it at its default; break watching comes later.
    struct sigaction oldInt {}, ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &oldInt);

    // A terminal whose description is missing here (often so over ssh) is most likely
    // a relative of xterm; with no better guess, vt100 can move the cursor at least.
    const std::string term = std::getenv("TERM") != nullptr ? std::getenv("TERM") : "";
    std::vector<const char*> candidates = {nullptr};
    if (term.find("256") != std::string::npos) candidates.push_back("xterm-256color");
    for (const char* family : {"xterm", "rxvt", "screen", "tmux", "color"})
        if (term.find(family) != std::string::npos) {
            candidates.push_back("xterm");
            break;
        }
    candidates.push_back("vt100");
    for (const char* name : candidates) {
        Nc->Collect();  // nothing of a description given up may reach the terminal
        Nc->Out.clear();
        Nc->Screen = newterm(name, Nc->File, Nc->File);
        if (Nc->Screen == nullptr) continue;
        if (Present(tigetstr("cup"))) break;
        delscreen(Nc->Screen);
        Nc->Screen = nullptr;
    }

    sigaction(SIGINT, &oldInt, nullptr);
    if (oldLines) setenv("LINES", oldLines->c_str(), 1); else unsetenv("LINES");
    if (oldColumns) setenv("COLUMNS", oldColumns->c_str(), 1); else unsetenv("COLUMNS");
    if (Nc->Screen == nullptr) return false;

    set_term(Nc->Screen);
    nonl();
    typeahead(-1);
    keypad(stdscr, FALSE);
    scrollok(stdscr, FALSE);
    idlok(stdscr, FALSE);
    if (LINES != Rows || COLS != Columns) resize_term(Rows, Columns);
    if (has_colors()) {
        start_color();
        use_default_colors();
        Depth = DepthFor(COLORS, tigetflag("RGB") > 0);
    } else {
        Depth = ColourDepth::None;
    }

    // The shell screen is cleared before the alternate screen is left: a terminal that
    // was resized meanwhile may otherwise show some of it on the user's screen (tmux
    // does), and one without an alternate screen would keep all of it.
    const std::string sgr0 = Capability("sgr0");
    const std::string leave = sgr0 + Capability("clear") + Capability("cnorm") + Capability("rmcup");
    CopyInto(G.LeaveFull, sizeof G.LeaveFull, G.LeaveFullLength, leave);
    CopyInto(G.DefaultColours, sizeof G.DefaultColours, G.DefaultColoursLength, sgr0);
    Nc->EnterFull = Capability("smcup");
    Nc->ExitFull = Capability("rmcup");
    Nc->Bell = Capability("bel");
    if (Nc->Bell.empty()) Nc->Bell = "\a";
    Nc->Cup = tigetstr("cup");
    Nc->Setaf = tigetstr("setaf");
    Nc->Setab = tigetstr("setab");
    Nc->Sgr0 = sgr0;
    Nc->BoldOn = Capability("bold");
    Nc->UnderlineOn = Capability("smul");
    Nc->ReverseOn = Capability("rev");
    QuickCapable = Present(Nc->Cup) && !sgr0.empty() &&
                   (Depth == ColourDepth::None || (Present(Nc->Setaf) && Present(Nc->Setab)));
    // What ncurses sent while starting (the alternate screen among it) waits for the
    // first update: line mode must not see it.
    Nc->Collect();
    return true;
}

void PosixTerminal::StartCursor(int& column, int& row) {
    // Asking the terminal would cost a round trip and a raw read; the shell needs no more.
    column = 1;
    row = 1;
}

void PosixTerminal::PlaceCursor(int column, int row) {
    CursorColumn = column;
    CursorRow = row;
    if (State != Mode::Full) FlushLine();
}

void PosixTerminal::FlushLine() {
    if (LineOut.empty() || Tty < 0) return;
    WriteAll(Tty, LineOut.data(), LineOut.size());
    LineOut.clear();
}

void PosixTerminal::AppendLineAttr(std::uint8_t attr) {
    attr &= 0x7F;
    if (attr == LineAttr) return;
    LineAttr = attr;
    LineOut += Capability("sgr0");
    if (attr == 0x07) {
        G.ColoursChanged = 0;
        return;
    }
    G.ColoursChanged = 1;
    const CellLook look = LookOf(attr, Depth);
    if (look.Foreground >= 0) LineOut += Parameterised("setaf", look.Foreground);
    if (look.Background >= 0) LineOut += Parameterised("setab", look.Background);
    if (look.Bold) LineOut += Capability("bold");
    if (look.Underline) LineOut += Capability("smul");
    if (look.Reverse) LineOut += Capability("rev");
}

void PosixTerminal::Teletype(std::uint8_t ch, std::uint8_t attr) {
    if (Tty < 0) return;
    if (State == Mode::Full) {
        if (ch == 7) Ring();
        return;
    }
    switch (ch) {
    case 7: LineOut += Nc->Bell; break;
    case 8: LineOut += '\b'; break;
    case 10: LineOut += '\n'; break;
    case 13: LineOut += '\r'; break;
    default: {
        // Once handed back the screen is the user's again: what follows (the "^C" of a
        // break) keeps the terminal's own colours, whatever the shell's attribute.
        if (State == Mode::Line) AppendLineAttr(attr);
        char utf8[4];
        LineOut.append(utf8, EncodeUtf8(Cp437Glyph(ch), utf8));
    }
    }
    if (LineOut.size() >= 4096) FlushLine();
}

void PosixTerminal::SetRaw() {
    if (tcsetattr(Tty, TCSADRAIN, &G.Raw) == 0) G.TermiosChanged = 1;
}

void PosixTerminal::Cleared() {
    if (Tty < 0 || State == Mode::Full) return;
    FlushLine();
    if (LineAttr != 0x07) {
        LineOut += Capability("sgr0");
        FlushLine();
        LineAttr = 0x07;
        G.ColoursChanged = 0;
    }
    State = Mode::Full;
    if (EverFull) {
        EnterAgain = true;
        CursorBeliefStale = true;
    }
    EverFull = true;
    FullRepaint = true;
    ShownCursor = -1;
    if (!ChildRunning) SetRaw();
}

void PosixTerminal::HandBack() {
    if (Tty < 0) return;
    FlushLine();
    RestoreTerminal();
    LineAttr = 0x07;
    if (State == Mode::Full) State = Mode::HandedBack;
}

void PosixTerminal::SetCursorShape(std::uint8_t start, std::uint8_t) { CursorHidden = (start & 0x20) != 0; }

void PosixTerminal::TakeSize() {
    struct winsize ws {};
    if (ioctl(Tty, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
        Rows = ws.ws_row;
        Columns = ws.ws_col;
        resize_term(Rows, Columns);
    }
    FullRepaint = true;
}

int PosixTerminal::PairFor(int foreground, int background) {
    const int pair = alloc_pair(foreground, background);
    return pair < 0 ? 0 : pair;
}

void PosixTerminal::DrawCell(int column, int row, platform::Cell cell) {
    const CellLook look = LookOf(cell.Attr, Depth);
    wchar_t text[2] = {static_cast<wchar_t>(look.Invisible ? U' ' : Cp437Glyph(cell.Char)), 0};
    attr_t attrs = A_NORMAL;
    if (look.Bold) attrs |= A_BOLD;
    if (look.Underline) attrs |= A_UNDERLINE;
    if (look.Reverse) attrs |= A_REVERSE;
    int pair = look.Foreground < 0 && look.Background < 0 ? 0 : PairFor(look.Foreground, look.Background);
    cchar_t cc;
    setcchar(&cc, text, attrs, 0, &pair);
    // The bottom-right cell reports ERR since the cursor cannot move on; it is stored.
    mvwadd_wch(stdscr, row - 1, column - 1, &cc);
}

void PosixTerminal::AppendLook(std::string& out, const CellLook& look) {
    CellLook was = QuickLookKnown ? QuickLook : CellLook{};
    if (QuickLookKnown && was.Foreground == look.Foreground && was.Background == look.Background &&
        was.Bold == look.Bold && was.Underline == look.Underline && was.Reverse == look.Reverse)
        return;
    // Only a reset takes attributes away or brings the default colours back.
    const bool reset = !QuickLookKnown || (was.Bold && !look.Bold) || (was.Underline && !look.Underline) ||
                       (was.Reverse && !look.Reverse) || (look.Foreground < 0 && was.Foreground >= 0) ||
                       (look.Background < 0 && was.Background >= 0);
    if (reset) {
        out += Nc->Sgr0;
        was = CellLook{};
    }
    if (look.Bold && !was.Bold) out += Nc->BoldOn;
    if (look.Underline && !was.Underline) out += Nc->UnderlineOn;
    if (look.Reverse && !was.Reverse) out += Nc->ReverseOn;
    if (look.Foreground >= 0 && look.Foreground != was.Foreground) out += Expand(tiparm(Nc->Setaf, look.Foreground));
    if (look.Background >= 0 && look.Background != was.Background) out += Expand(tiparm(Nc->Setab, look.Background));
    QuickLook = look;
    QuickLookKnown = true;
}

bool PosixTerminal::QuickUpdate(const platform::Page& page) {
    // The bottom-right cell of a terminal of exactly the page's size could scroll it;
    // ncurses knows how to fill it. It changes only with full repaints anyway.
    const platform::Cell corner = page.At(platform::PageColumns, platform::PageRows);
    const platform::Cell cornerShown = Shown.At(platform::PageColumns, platform::PageRows);
    if (Rows == platform::PageRows && (corner.Char != cornerShown.Char || corner.Attr != cornerShown.Attr))
        return false;
    std::string& out = Nc->Out;
    for (int row = 1; row <= platform::PageRows; ++row)
        for (int column = 1; column <= platform::PageColumns; ++column) {
            const platform::Cell cell = page.At(column, row);
            const platform::Cell old = Shown.At(column, row);
            if (cell.Char == old.Char && cell.Attr == old.Attr) continue;
            if (QuickRow != row || QuickColumn != column) out += Expand(tiparm(Nc->Cup, row - 1, column - 1));
            const CellLook look = LookOf(cell.Attr, Depth);
            AppendLook(out, look);
            char glyph[4];
            out.append(glyph, EncodeUtf8(look.Invisible ? U' ' : Cp437Glyph(cell.Char), glyph));
            QuickRow = column < Columns ? row : -1;  // past the last column the terminal waits to wrap
            QuickColumn = column + 1;
            NcStale = true;
        }
    Shown = page;
    ShownColumn = CursorColumn;
    ShownRow = CursorRow;
    return true;
}

void PosixTerminal::Render(bool cursorVisible) {
    const bool fits = Rows >= platform::PageRows && Columns >= platform::PageColumns;
    bool visible = cursorVisible || !CursorHidden;
    if (QuickCapable && !FullRepaint && ShownValid && !NoteShown && fits && !visible && ShownCursor == 0 &&
        QuickUpdate(IsMonochrome() ? Mono : Colour))
        return;
    if (NcStale) {
        FullRepaint = true;
        NcStale = false;
    }
    QuickLookKnown = false;  // ncurses leaves its own attributes and cursor behind
    QuickRow = -1;
    if (FullRepaint) {
        clearok(curscr, TRUE);
        werase(stdscr);
        ShownValid = false;
        NoteShown = false;
        FullRepaint = false;
    }
    if (!fits) {
        visible = cursorVisible;
        if (!NoteShown) {
            werase(stdscr);
            mvwaddnstr(stdscr, 0, 0, SizeNote, Columns);
            NoteShown = true;
            ShownValid = false;
        }
        if (visible) wmove(stdscr, 0, 0);
    } else {
        if (NoteShown) {
            werase(stdscr);
            NoteShown = false;
            ShownValid = false;
        }
        const platform::Page& page = IsMonochrome() ? Mono : Colour;
        for (int row = 1; row <= platform::PageRows; ++row)
            for (int column = 1; column <= platform::PageColumns; ++column) {
                const platform::Cell cell = page.At(column, row);
                const platform::Cell old = Shown.At(column, row);
                if (ShownValid && cell.Char == old.Char && cell.Attr == old.Attr) continue;
                DrawCell(column, row, cell);
            }
        Shown = page;
        ShownValid = true;
        if (visible) wmove(stdscr, CursorRow - 1, CursorColumn - 1);
    }
    leaveok(stdscr, visible ? FALSE : TRUE);
    const int want = visible ? 1 : 0;
    if (ShownCursor != want) {
        // ncurses sends nothing for the state it believes in; when the cursor was shown
        // behind its back, going through the other state makes it send.
        if (CursorBeliefStale) curs_set(1 - want);
        curs_set(want);
        ShownCursor = want;
        CursorBeliefStale = false;
    }
    ShownColumn = CursorColumn;
    ShownRow = CursorRow;
    wnoutrefresh(stdscr);
    doupdate();
}

void PosixTerminal::Show(bool cursorVisible) {
    if (Tty < 0) return;
    if (State != Mode::Full) {
        FlushLine();
        return;
    }
    if (ChildRunning) return;
    if (G.Continued) {
        G.Continued = 0;
        EnterAgain = true;
        ShownCursor = -1;
        CursorBeliefStale = true;
        TakeSize();
    }
    if (G.ResizeSignal) {
        G.ResizeSignal = 0;
        TakeSize();
    }
    const platform::Page& page = IsMonochrome() ? Mono : Colour;
    const bool visible = cursorVisible || !CursorHidden;
    const bool unchanged = ShownValid && !FullRepaint &&
                           std::memcmp(&page, &Shown, sizeof page) == 0 && ShownCursor == (visible ? 1 : 0) &&
                           (!visible || (ShownColumn == CursorColumn && ShownRow == CursorRow));
    if (unchanged) return;
    if (!StartSent) {
        StartSent = true;  // Nc->Out holds the start of full-screen already
    } else {
        Nc->Out.clear();
        if (EnterAgain) Nc->Out = Nc->EnterFull;
    }
    if (Nc->Suspended) {
        // Out of the alternate screen first, whether or not the child left it already, so
        // that ncurses' smcup keeps the user's screen and cursor, not the child's.
        Nc->Out = Nc->ExitFull + Nc->Out;
        Nc->Suspended = false;
    }
    EnterAgain = false;
    Render(cursorVisible);
    Nc->Collect();
    if (Nc->Out.empty()) return;
    G.FullScreen = 1;
    WriteAll(Tty, Nc->Out.data(), Nc->Out.size());
}

void PosixTerminal::Drain() {
    if (G.BreakSignal) {
        G.BreakSignal = 0;
        BreakSeen = true;
    }
    const bool owns = OwnsInput();
    for (;;) {
        struct pollfd p[2] = {{owns ? Tty : -1, POLLIN, 0}, {G.WakeRead, POLLIN, 0}};
        if (poll(p, 2, 0) <= 0) break;
        if (p[1].revents & POLLIN) {
            char sink[64];
            while (read(G.WakeRead, sink, sizeof sink) > 0) {
            }
        }
        if ((p[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) break;
        std::uint8_t bytes[256];
        const ssize_t n = read(Tty, bytes, sizeof bytes);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) {
            // The terminal is gone (a hang-up without the signal): end as SIGHUP does.
            RestoreTerminal();
            _exit(128 + SIGHUP);
        }
        Decoder.Feed(bytes, static_cast<std::size_t>(n));
        LastInputAt = NowMs();
        if (static_cast<std::size_t>(n) < sizeof bytes) break;
    }
    if (Decoder.TakeBreak()) BreakSeen = true;
}

void PosixTerminal::ExpireIfQuiet() {
    if (Decoder.Incomplete() && NowMs() - LastInputAt >= KeyDecoder::LoneEscMilliseconds) Decoder.Expire();
}

void PosixTerminal::Block(int milliseconds) {
    struct pollfd p[2] = {{OwnsInput() ? Tty : -1, POLLIN, 0}, {G.WakeRead, POLLIN, 0}};
    if (Decoder.Incomplete()) {
        long long left = LastInputAt + KeyDecoder::LoneEscMilliseconds - NowMs();
        if (left < 1) left = 1;
        if (milliseconds < 0 || left < milliseconds) milliseconds = static_cast<int>(left);
    }
    poll(p, 2, milliseconds);
}

bool PosixTerminal::KeyWaiting() {
    Drain();
    ExpireIfQuiet();
    return Decoder.KeyReady();
}

bool PosixTerminal::WaitForKey(int milliseconds) {
    const long long deadline = NowMs() + (milliseconds > 0 ? milliseconds : 0);
    const bool breakBefore = BreakSeen;
    for (;;) {
        Drain();
        ExpireIfQuiet();
        if (Decoder.KeyReady()) return true;
        // A new break cuts the wait short: the shell's next write acts on it.
        if (BreakSeen && !breakBefore) return false;
        const long long now = NowMs();
        if (now >= deadline) return false;
        Show();
        Block(static_cast<int>(deadline - now));
    }
}

std::uint8_t PosixTerminal::ReadKey() {
    const bool breakBefore = BreakSeen;
    for (;;) {
        Drain();
        ExpireIfQuiet();
        if (Decoder.KeyReady()) return Decoder.TakeKey();
        // The read must end for the shell to see the break; Ctrl-C's own byte does no harm.
        if (BreakSeen && !breakBefore) return 3;
        Show();
        Block(-1);
    }
}

void PosixTerminal::DiscardKeys() {
    Decoder.Reset();
    if (OwnsInput() && State == Mode::Full) tcflush(Tty, TCIFLUSH);
}

void PosixTerminal::Ring() {
    if (Tty < 0) return;
    if (State != Mode::Full) {
        LineOut += Nc->Bell;
        FlushLine();
        return;
    }
    WriteAll(Tty, Nc->Bell.data(), Nc->Bell.size());
}

void PosixTerminal::StartTone(unsigned hertz) {
    if (Tty < 0) return;
    if (ConsoleSound) {
        unsigned divisor = hertz == 0 ? 0 : 1193180u / hertz;
        if (divisor > 65535) divisor = 65535;
        G.ConsoleTone = 1;
        ioctl(Tty, KIOCSOUND, static_cast<unsigned long>(divisor));
        return;
    }
    const long long now = NowMs();
    if (now - LastRingAt < BellGapMilliseconds) return;
    LastRingAt = now;
    Ring();
}

void PosixTerminal::StopTone() {
    if (Tty >= 0 && ConsoleSound) ioctl(Tty, KIOCSOUND, 0UL);
}

void PosixTerminal::Delay(unsigned milliseconds) {
    struct timespec left {static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

void PosixTerminal::Watch() {
    Watching = true;
    if (!ChildRunning) Install(SIGINT, OnBreak);
}

bool PosixTerminal::BreakPending() {
    // Asked before every text write: looking at the keyboard once a millisecond is soon
    // enough for Ctrl-C and keeps thousands of empty polls out of a start-up.
    if (State == Mode::Full) {
        const long long now = NowMs();
        if (now != LastBreakLook) {
            LastBreakLook = now;
            Drain();
        }
    }
    return BreakSeen || G.BreakSignal;
}

void PosixTerminal::Terminate(int exitCode) {
    HandBack();
    _exit(exitCode);
}

void PosixTerminal::SuspendForChild() {
    if (Tty < 0 || ChildRunning) return;
    Show(true);
    ChildRunning = true;
    if (State == Mode::Full && StartSent) {
        // A child may leave the alternate screen, a scroll region, insert mode, a character
        // set or attributes behind: after endwin, ncurses sets the terminal up anew with its
        // next update. What endwin writes now is dropped: the shell screen stays on display.
        endwin();
        Nc->Collect();
        Nc->Out.clear();
        Nc->Suspended = true;
    }
    // The child may change the modes: the hand-back restores them whatever it leaves.
    tcsetattr(Tty, TCSADRAIN, &G.Saved);
    G.TermiosChanged = 1;
    Install(SIGINT, SIG_IGN);
}

int PosixTerminal::ForegroundTerminal() { return Tty >= 0 && tcgetpgrp(Tty) == getpgrp() ? Tty : -1; }

void PosixTerminal::ChildStarted(pid_t group, bool foreground) {
    G.ChildGroup = group;
    if (foreground && Tty >= 0) {
        Foreground(group);
        G.ForegroundGiven = 1;
    }
}

void PosixTerminal::ChildEnded() {
    G.ChildGroup = 0;
    if (G.ForegroundGiven) {
        G.ForegroundGiven = 0;
        Foreground(getpgrp());
    }
}

void PosixTerminal::ChildStopped() {
    const pid_t group = G.ChildGroup;
    const bool foreground = G.ForegroundGiven != 0;
    struct termios childModes {};
    const bool haveModes = foreground && tcgetattr(Tty, &childModes) == 0;
    const bool full = G.FullScreen != 0;
    RestoreTerminal();
    // Stopped as Ctrl-Z stops a program; a group without job control is not stopped.
    Install(SIGTSTP, SIG_DFL, 0);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    raise(SIGTSTP);
    Install(SIGTSTP, OnStop);
    // Continued: the shell screen under the child again, then the child's own modes.
    if (full) {
        ChildRunning = false;
        G.Continued = 1;
        SuspendForChild();
    }
    if (haveModes) tcsetattr(Tty, TCSADRAIN, &childModes);
    ChildStarted(group, foreground && tcgetpgrp(Tty) == getpgrp());
    kill(-group, SIGCONT);
}

void PosixTerminal::ResumeAfterChild() {
    if (Tty < 0 || !ChildRunning) return;
    ChildRunning = false;
    if (State == Mode::Full) {
        SetRaw();
        FullRepaint = true;
        ShownCursor = -1;
        CursorBeliefStale = true;  // the child may have shown or hidden it
    }
    Install(SIGINT, Watching ? OnBreak : SIG_DFL);
}

}  // namespace posix

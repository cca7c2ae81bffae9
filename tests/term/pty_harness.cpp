#include "pty_harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <vterm.h>

extern char** environ;

namespace term {

namespace {

std::string Utf8(std::uint32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

std::string EnvValue(const std::vector<std::string>& env, std::string_view name) {
    for (const std::string& entry : env) {
        if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=') {
            return entry.substr(name.size() + 1);
        }
    }
    return {};
}

std::vector<std::string> BuildEnv(const StartOptions& options) {
    // Curses believes LINES and COLUMNS over the terminal's own size.
    std::vector<std::string> drop = {"TERM", "LINES", "COLUMNS"};
    drop.insert(drop.end(), options.unsetEnv.begin(), options.unsetEnv.end());
    for (const auto& [name, value] : options.env) drop.push_back(name);

    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string_view entry(*e);
        std::string_view name = entry.substr(0, entry.find('='));
        if (std::find(drop.begin(), drop.end(), name) == drop.end()) env.emplace_back(entry);
    }
    env.push_back("TERM=" + options.term);
    for (const auto& [name, value] : options.env) env.push_back(name + "=" + value);
    return env;
}

std::string ResolveProgram(const std::string& name, const std::string& path) {
    if (name.find('/') != std::string::npos) return name;
    std::stringstream dirs(path.empty() ? std::string("/usr/bin:/bin") : path);
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return name;
}

std::string ResolveProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    return ResolveProgram(name, path == nullptr ? "" : path);
}

Colour MakeColour(const VTermScreen* screen, VTermColor c, bool isFg) {
    Colour out;
    out.isDefault = isFg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c);
    if (VTERM_COLOR_IS_INDEXED(&c)) out.index = c.indexed.idx;
    vterm_screen_convert_color_to_rgb(screen, &c);
    out.r = c.rgb.red;
    out.g = c.rgb.green;
    out.b = c.rgb.blue;
    return out;
}

}  // namespace

struct VTermCallbacks {
    static int SetTermProp(VTermProp prop, VTermValue* value, void* user) {
        auto* self = static_cast<PtyTerminal*>(user);
        if (prop == VTERM_PROP_ALTSCREEN) {
            self->altScreen_ = value->boolean != 0;
            if (self->altScreen_) self->everAltScreen_ = true;
        }
        return 1;
    }
    static void Output(const char* s, std::size_t len, void* user) {
        static_cast<PtyTerminal*>(user)->replies_.append(s, len);
    }
};

ExitStatus ExitStatus::FromWait(int status) {
    ExitStatus out;
    if (WIFEXITED(status)) {
        out.exited = true;
        out.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        out.signal = WTERMSIG(status);
    }
    return out;
}

std::string ExitStatus::Describe() const {
    if (exited) return "exit code " + std::to_string(code);
    return "killed by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
}

PtyTerminal::PtyTerminal(const StartOptions& options) : rows_(options.rows), cols_(options.cols) {
    vt_ = vterm_new(rows_, cols_);
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, &VTermCallbacks::Output, this);
    screen_ = vterm_obtain_screen(vt_);
    static const VTermScreenCallbacks callbacks = {nullptr, nullptr, nullptr, &VTermCallbacks::SetTermProp,
                                                   nullptr, nullptr, nullptr, nullptr};
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
    cursorVisible_ = true;
    altScreen_ = false;
    everCursorHidden_ = false;
    everAltScreen_ = false;

    if (options.argv.empty()) return;
    // Everything the child needs is built before the fork, so that it only calls exec.
    std::vector<std::string> env = BuildEnv(options);
    std::string program = ResolveProgram(options.argv[0], EnvValue(env, "PATH"));
    std::vector<char*> argv;
    for (const std::string& a : options.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    std::string failure = "pty_harness: cannot execute " + program + "\r\n";

    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows_);
    size.ws_col = static_cast<unsigned short>(cols_);
    pid_t pid = forkpty(&master_, nullptr, nullptr, &size);
    if (pid < 0) {
        master_ = -1;
        return;
    }
    if (pid == 0) {
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int s = 1; s < NSIG; ++s) signal(s, SIG_DFL);
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
        // The program gets the terminal and nothing of the test runner's (ctest's log, say).
        close_range(3, ~0U, 0);
        execve(program.c_str(), argv.data(), envp.data());
        ssize_t ignored = write(STDERR_FILENO, failure.data(), failure.size());
        (void)ignored;
        _exit(127);
    }
    pid_ = pid;
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    fcntl(master_, F_SETFD, FD_CLOEXEC);
}

PtyTerminal::~PtyTerminal() {
    if (pid_ > 0 && !exit_) {
        kill(-pid_, SIGKILL);
        kill(pid_, SIGKILL);
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
    }
    if (master_ >= 0) close(master_);
    if (vt_ != nullptr) vterm_free(vt_);
}

void PtyTerminal::Record(const char* bytes, std::size_t len) {
    total_ += len;
    arrivals_.emplace_back(Clock::now(), len);
    transcript_.append(bytes, len);
    TrackCursorVisibility(bytes, len);
    vterm_input_write(vt_, bytes, len);
}

void PtyTerminal::TrackCursorVisibility(const char* bytes, std::size_t len) {
    for (std::size_t i = 0; i < len; ++i) {
        char ch = bytes[i];
        switch (scan_) {
        case Scan::Ground:
            if (ch == '\x1b') scan_ = Scan::Escape;
            break;
        case Scan::Escape:
            if (ch == '[') {
                scan_ = Scan::Csi;
                csi_.clear();
            } else {
                if (ch == 'c') cursorVisible_ = true;  // RIS
                scan_ = ch == '\x1b' ? Scan::Escape : Scan::Ground;
            }
            break;
        case Scan::Csi:
            if (ch >= 0x40 && ch <= 0x7E) {
                scan_ = Scan::Ground;
                if (csi_ == "!" && ch == 'p') cursorVisible_ = true;  // DECSTR
                if (csi_.starts_with("?") && (ch == 'h' || ch == 'l')) {
                    std::stringstream params(csi_.substr(1));
                    std::string param;
                    while (std::getline(params, param, ';')) {
                        if (param == "25") cursorVisible_ = ch == 'h';
                    }
                }
                if (!cursorVisible_) everCursorHidden_ = true;
            } else if (ch == '\x1b') {
                scan_ = Scan::Escape;
            } else if (static_cast<unsigned char>(ch) >= 0x20) {
                csi_ += ch;
            }
            break;
        }
    }
}

void PtyTerminal::Feed(const char* bytes, std::size_t len) {
    Record(bytes, len);
    if (!replies_.empty()) {
        std::string replies;
        replies.swap(replies_);
        Send(replies);
    }
}

bool PtyTerminal::ReadOnce(Millis wait) {
    if (master_ < 0) return false;
    pollfd p{master_, POLLIN, 0};
    int ready = poll(&p, 1, static_cast<int>(wait.count()));
    if (ready <= 0) return true;
    char buffer[65536];
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n > 0) {
        eof_ = false;
        Feed(buffer, static_cast<std::size_t>(n));
        return true;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    // No slave side is open any more (EIO): nothing can arrive until one is opened again.
    eof_ = true;
    std::this_thread::sleep_for(std::min(wait, Millis{5}));
    return false;
}

void PtyTerminal::Pump(Millis wait) {
    std::size_t before = total_;
    if (!ReadOnce(wait) || total_ == before) return;
    // After the first bytes, take whatever else is already there without waiting again.
    for (std::size_t last = total_; ReadOnce(Millis{0}) && total_ != last; last = total_) {}
}

void PtyTerminal::Reap(bool block) {
    if (pid_ <= 0 || exit_) return;
    int status = 0;
    pid_t r = waitpid(pid_, &status, block ? 0 : WNOHANG);
    if (r == pid_) exit_ = ExitStatus::FromWait(status);
}

bool PtyTerminal::WaitUntil(const std::function<bool()>& done, Millis timeout) {
    auto deadline = Clock::now() + timeout;
    while (true) {
        if (done()) return true;
        auto now = Clock::now();
        if (now >= deadline) return false;
        Reap(false);
        bool more = ReadOnce(std::min(std::chrono::duration_cast<Millis>(deadline - now), Millis{50}));
        if (!more && exit_) return done();
    }
}

bool PtyTerminal::WaitForRowText(int row, std::string_view text, Millis timeout) {
    return WaitUntil([&] { return RowText(row).find(text) != std::string::npos; }, timeout);
}

bool PtyTerminal::WaitForScreenText(std::string_view text, Millis timeout) {
    return WaitUntil([&] { return ScreenText().find(text) != std::string::npos; }, timeout);
}

std::size_t PtyTerminal::BytesDuring(Millis span) {
    auto from = Clock::now();
    auto deadline = from + span;
    for (auto now = from; now < deadline; now = Clock::now()) {
        ReadOnce(std::chrono::duration_cast<Millis>(deadline - now));
    }
    return BytesReceivedBetween(from, deadline);
}

std::size_t PtyTerminal::BytesReceivedBetween(Clock::time_point from, Clock::time_point to) const {
    std::size_t sum = 0;
    for (const auto& [when, len] : arrivals_) {
        if (when >= from && when <= to) sum += len;
    }
    return sum;
}

void PtyTerminal::Send(std::string_view bytes) {
    auto deadline = Clock::now() + DefaultWait;
    while (!bytes.empty() && master_ >= 0) {
        ssize_t n = write(master_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN && Clock::now() < deadline) {
            // The program is not reading; take its output so that it can go on.
            char buffer[4096];
            ssize_t got = read(master_, buffer, sizeof buffer);
            if (got > 0) {
                Record(buffer, static_cast<std::size_t>(got));  // replies go out with the next
            } else {
                std::this_thread::sleep_for(Millis{2});
            }
            continue;
        }
        return;
    }
}

Cell PtyTerminal::CellAt(int row, int col) const {
    Cell out;
    VTermScreenCell cell{};
    if (row < 0 || row >= rows_ || col < 0 || col >= cols_ ||
        vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell) == 0) {
        out.text = " ";
        return out;
    }
    if (cell.chars[0] == 0) {
        out.text = " ";
    } else if (cell.chars[0] == static_cast<std::uint32_t>(-1)) {
        out.written = true;  // the right half of a wide character
    } else {
        out.written = true;
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
            out.text += Utf8(cell.chars[i]);
        }
    }
    out.fg = MakeColour(screen_, cell.fg, true);
    out.bg = MakeColour(screen_, cell.bg, false);
    out.bold = cell.attrs.bold != 0;
    out.reverse = cell.attrs.reverse != 0;
    out.underline = cell.attrs.underline != 0;
    out.blink = cell.attrs.blink != 0;
    return out;
}

std::string PtyTerminal::Text(int row, int col, int count) const {
    std::string out;
    for (int c = col; c < col + count && c < cols_; ++c) out += CellAt(row, c).text;
    return out;
}

std::string PtyTerminal::RowText(int row) const { return Text(row, 0, cols_); }

std::string PtyTerminal::TrimmedRow(int row) const {
    std::string text = RowText(row);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string PtyTerminal::ScreenText() const {
    std::string out;
    for (int r = 0; r < rows_; ++r) out += TrimmedRow(r) + "\n";
    return out;
}

int PtyTerminal::WrittenWidth(int row) const {
    for (int c = cols_ - 1; c >= 0; --c) {
        if (CellAt(row, c).written) return c + 1;
    }
    return 0;
}

Position PtyTerminal::Cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return Position{pos.row, pos.col};
}

Cell PtyTerminal::Pen() const {
    const VTermState* state = vterm_obtain_state(vt_);
    VTermValue v{};
    Cell pen;
    auto flag = [&](VTermAttr attr) {
        vterm_state_get_penattr(state, attr, &v);
        return attr == VTERM_ATTR_UNDERLINE ? v.number != 0 : v.boolean != 0;
    };
    pen.bold = flag(VTERM_ATTR_BOLD);
    pen.reverse = flag(VTERM_ATTR_REVERSE);
    pen.underline = flag(VTERM_ATTR_UNDERLINE);
    pen.blink = flag(VTERM_ATTR_BLINK);
    vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &v);
    pen.fg = MakeColour(screen_, v.color, true);
    vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &v);
    pen.bg = MakeColour(screen_, v.color, false);
    return pen;
}

void PtyTerminal::Scribble(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

bool PtyTerminal::Cooked() const {
    termios modes{};
    if (master_ < 0 || tcgetattr(master_, &modes) != 0) return false;
    return (modes.c_lflag & (ECHO | ICANON | ISIG)) == (ECHO | ICANON | ISIG);
}

void PtyTerminal::Resize(int rows, int cols) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    if (master_ >= 0) ioctl(master_, TIOCSWINSZ, &size);
    vterm_set_size(vt_, rows, cols);
    rows_ = rows;
    cols_ = cols;
}

std::optional<ExitStatus> PtyTerminal::WaitExit(Millis timeout) {
    auto deadline = Clock::now() + timeout;
    while (!exit_) {
        Reap(false);
        if (exit_) break;
        auto now = Clock::now();
        if (now >= deadline) return std::nullopt;
        ReadOnce(std::min(std::chrono::duration_cast<Millis>(deadline - now), Millis{20}));
    }
    // What the program wrote just before its end may still wait in the terminal.
    for (int i = 0; i < 100; ++i) {
        std::size_t before = total_;
        if (!ReadOnce(Millis{20}) || total_ == before) break;
    }
    return exit_;
}

void PtyTerminal::Kill(int signal) {
    if (pid_ > 0 && !exit_) kill(pid_, signal);
}

std::string PtyTerminal::Dump() const {
    std::ostringstream out;
    Position c = Cursor();
    out << (altScreen_ ? "alternate" : "normal") << " screen, cursor row " << c.row << " col " << c.col
        << (cursorVisible_ ? " visible" : " hidden") << ", " << total_ << " bytes received";
    if (exit_) out << ", " << exit_->Describe();
    out << "\n";
    for (int r = 0; r < rows_; ++r) {
        out << (r < 10 ? " " : "") << r << "|" << TrimmedRow(r) << "\n";
    }
    return out.str();
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

namespace {

// Ctrl-C reaches the whole foreground group, this shell too: the trap keeps it alive (and,
// unlike ignoring the signal, is not inherited by the program).
constexpr const char* WrapScript =
    "trap : INT\n"
    "stty -a >\"$QUIRNET_WRAP_DIR/stty-before\"\n"
    "[ -z \"$QUIRNET_WRAP_MARK\" ] || printf '%s\\n' \"$QUIRNET_WRAP_MARK\"\n"
    "if [ -n \"$QUIRNET_WRAP_STDOUT\" ]; then \"$@\" >\"$QUIRNET_WRAP_STDOUT\"; else \"$@\"; fi\n"
    "echo $? >\"$QUIRNET_WRAP_DIR/status\"\n"
    "stty -a >\"$QUIRNET_WRAP_DIR/stty-after\"\n";

}  // namespace

SttyWrap::SttyWrap(const StartOptions& program, const SttyWrapOptions& wrap) : options_(program) {
    if (!program.argv.empty()) program_ = ResolveProgram(program.argv[0]);
    options_.argv = {"/bin/sh", "-c", WrapScript, "sh"};
    options_.argv.insert(options_.argv.end(), program.argv.begin(), program.argv.end());
    options_.env.emplace_back("QUIRNET_WRAP_DIR", dir_.Path);
    options_.env.emplace_back("QUIRNET_WRAP_MARK", wrap.marker);
    options_.env.emplace_back("QUIRNET_WRAP_STDOUT", wrap.redirectStdout ? dir_.Path + "/stdout" : std::string());
}

std::string SttyWrap::SttyBefore() const { return ReadFile(dir_.Path + "/stty-before"); }
std::string SttyWrap::SttyAfter() const { return ReadFile(dir_.Path + "/stty-after"); }

std::optional<int> SttyWrap::Status() const {
    std::string text = ReadFile(dir_.Path + "/status");
    if (text.empty()) return std::nullopt;
    return std::atoi(text.c_str());
}

bool SttyWrap::StdoutExists() const { return std::filesystem::exists(dir_.Path + "/stdout"); }
std::string SttyWrap::Stdout() const { return ReadFile(dir_.Path + "/stdout"); }

pid_t SttyWrap::ProgramPid(pid_t shellPid, Millis timeout) const {
    return FindChildProcess(shellPid, program_, timeout);
}

std::vector<pid_t> ChildProcesses(pid_t parent) {
    std::vector<pid_t> children;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return children;
    while (dirent* entry = readdir(proc)) {
        char* end = nullptr;
        long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') continue;
        std::string stat = ReadFile(std::string("/proc/") + entry->d_name + "/stat");
        std::size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(stat.substr(close + 1));
        std::string state;
        long ppid = 0;
        fields >> state >> ppid;
        if (ppid == parent && state != "Z") children.push_back(static_cast<pid_t>(pid));
    }
    closedir(proc);
    return children;
}

pid_t FindChildProcess(pid_t parent, const std::string& exePath, Millis timeout) {
    std::error_code error;
    std::filesystem::path wanted = std::filesystem::canonical(exePath, error);
    if (error) return -1;
    auto deadline = Clock::now() + timeout;
    do {
        for (pid_t pid : ChildProcesses(parent)) {
            std::filesystem::path exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
            if (!error && exe == wanted) return pid;
        }
        std::this_thread::sleep_for(Millis{10});
    } while (Clock::now() < deadline);
    return -1;
}

}  // namespace term

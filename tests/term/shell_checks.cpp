// Checks of the shell in a real terminal, shared by the terminal tests.
#include "shell_checks.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <thread>

namespace term {

const std::string Marker = "quirnet-hostile: the user's screen";

namespace fs = std::filesystem;

namespace {
constexpr int AttrHighlight = 0x70;
const char* const HomeKey = "\x1b[H";
const char* const PgDnKey = "\x1b[6~";
}  // namespace

// ---------------------------------------------------------------------------------------
// What the shell leaves in the file tree and holds open.

namespace {

long long Ns(const timespec& t) { return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec; }

void Walk(const std::string& root, const std::string& below, TreeState& out) {
    std::string path = below.empty() ? root : root + "/" + below;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return;
    out[below] = EntryState{st.st_mode, static_cast<long long>(st.st_size), Ns(st.st_mtim), Ns(st.st_ctim)};
    if (!S_ISDIR(st.st_mode)) return;
    DIR* d = opendir(path.c_str());
    if (d == nullptr) return;
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
            names.emplace_back(e->d_name);
        }
    }
    closedir(d);
    for (const std::string& n : names) Walk(root, below.empty() ? n : below + "/" + n, out);
}

}  // namespace

TreeState Snapshot(const std::string& root) {
    TreeState out;
    Walk(root, "", out);
    return out;
}

std::string Printable(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

std::string TreeChanges(const TreeState& before, const TreeState& after) {
    std::string out;
    for (const auto& [path, state] : before) {
        auto it = after.find(path);
        if (it == after.end()) {
            out += "removed: " + Printable(path) + "\n";
        } else if (!(it->second == state)) {
            out += "changed: " + Printable(path) + "\n";
        }
    }
    for (const auto& [path, state] : after) {
        if (before.find(path) == before.end()) out += "created: " + Printable(path) + "\n";
    }
    return out;
}

// Descriptors of `pid` open for writing on a file: anything but a terminal, a pipe, an event
// or what the test itself handed over.
std::string FilesOpenForWriting(pid_t pid, const std::vector<std::string>& inherited) {
    std::string out;
    std::string base = "/proc/" + std::to_string(pid);
    DIR* d = opendir((base + "/fd").c_str());
    if (d == nullptr) return "cannot read " + base + "/fd\n";
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::error_code error;
        std::string target = fs::read_symlink(base + "/fd/" + e->d_name, error).string();
        if (error) continue;  // closed meanwhile
        std::string info = ReadFile(base + "/fdinfo/" + e->d_name);
        std::size_t at = info.find("flags:");
        if (at == std::string::npos) continue;
        unsigned long flags = std::strtoul(info.c_str() + at + 6, nullptr, 8);
        if ((flags & O_ACCMODE) == O_RDONLY) continue;
        bool allowed = target.starts_with("/dev/pts/") || target == "/dev/tty" || target.starts_with("pipe:") ||
                       target.starts_with("anon_inode:") ||
                       std::find(inherited.begin(), inherited.end(), target) != inherited.end();
        if (!allowed) out += "fd " + std::string(e->d_name) + " -> " + target + " for writing\n";
    }
    closedir(d);
    return out;
}

bool WaitNoChildren(pid_t shell, Millis timeout) {
    auto deadline = Clock::now() + timeout;
    while (!ChildProcesses(shell).empty()) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(Millis{10});
    }
    return true;
}

bool WriteBytes(const std::string& path, const std::string& content, mode_t mode) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return false;
    bool ok = write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    close(fd);
    return ok && chmod(path.c_str(), mode) == 0;
}

// ---------------------------------------------------------------------------------------
// The shell screen read back.

// Whatever does not stand where the shell screen has it: outer frames, title, both panels
// and the 36-column rows of the list. Empty when the screen is whole.
std::string SettledScreenFaults(PtyTerminal& t) {
    t.WaitUntil([&] { return ScreenFaults(t).empty(); }, Millis{2000});
    return ScreenFaults(t);
}

std::string ScreenFaults(const PtyTerminal& t) {
    std::string out;
    auto expect = [&](int row, int col, const char* glyph) {
        std::string got = t.CellAt(row, col).text;
        if (got != glyph) {
            out += "row " + std::to_string(row + 1) + " col " + std::to_string(col + 1) + ": '" + got + "' for '" +
                   glyph + "'\n";
        }
    };
    if (t.Rows() != 25 || t.Cols() != 80) return "terminal is not 80x25\n";
    if (!ShowsShellTitle(t)) out += "no title on row 2\n";
    for (int col = 1; col < 79; ++col) {
        expect(0, col, "─");
        expect(3, col, "─");
        expect(24, col, "─");
    }
    expect(0, 0, "┌");
    expect(0, 79, "┐");
    expect(3, 0, "├");
    expect(3, 79, "┤");
    expect(24, 0, "└");
    expect(24, 79, "┘");
    for (int row : {1, 2}) {
        expect(row, 0, "│");
        expect(row, 79, "│");
    }
    for (int row = 4; row < 24; ++row) {
        expect(row, 0, "│");
        expect(row, 79, "│");
    }
    for (int left : {1, 41}) {
        expect(5, left, "┌");
        expect(5, left + 37, "┐");
        expect(23, left, "└");
        expect(23, left + 37, "┘");
        for (int col = left + 1; col < left + 37; ++col) {
            expect(5, col, "─");
            expect(23, col, "─");
        }
        for (int row = 6; row < 23; ++row) {
            expect(row, left, "│");
            expect(row, left + 37, "│");
        }
    }
    if (t.Text(7, 46, 29) != "QUIRNET 1.51 for SOUNDBLASTER") out += "instructions are gone\n";
    // Colours too: frames light grey on blue, title and panels cyan on blue.
    auto attr = [&](int row, int col, int want) {
        int got = CgaAttr(t.CellAt(row, col));
        if (got != want) {
            char line[80];
            std::snprintf(line, sizeof line, "row %d col %d: attribute %02X for %02X\n", row + 1, col + 1, got & 0xFF,
                          want);
            out += line;
        }
    };
    for (int col = 0; col < 80; ++col) {
        attr(0, col, 0x17);
        attr(24, col, 0x17);
    }
    for (int col = 16; col < 65; ++col) attr(1, col, 0x13);
    for (int row = 5; row < 24; ++row) {
        for (int col : {1, 38, 41, 78}) attr(row, col, 0x13);
        for (int col : {0, 39, 40, 79}) attr(row, col, 0x17);
    }
    // Every list row: 36 blanks, or a blank, a name of up to 12 characters from column 4,
    // "   (", the number, ")  ", the size and " bytes ".
    bool blankSeen = false;
    for (int row = 6; row < 23; ++row) {
        std::string cells = t.Text(row, 2, 36);
        if (cells == std::string(36, ' ')) {
            blankSeen = true;
            continue;
        }
        std::string name = t.Text(row, 3, 12);
        bool ok = cells.size() == 36 && cells[0] == ' ' && name[0] != ' ' &&
                  name.find_first_of("\x1b\x7f") == std::string::npos && cells.substr(13, 4) == "   (" &&
                  cells.substr(20, 3) == ")  " && cells.substr(29, 7) == " bytes ";
        // The empty catalogue's message is the one text other than entries.
        bool message = cells.find("There are NO Sound Samples") != std::string::npos ||
                       cells.find("Press ESC to return to DOS") != std::string::npos;
        if (message) continue;
        if (!ok) out += "list row " + std::to_string(row + 1) + " garbled: '" + cells + "'\n";
        if (blankSeen) out += "an entry below a blank list row " + std::to_string(row + 1) + "\n";
    }
    return out;
}

std::vector<PanelRow> PanelEntries(const PtyTerminal& t) {
    std::vector<PanelRow> out;
    for (int row = 6; row < 23; ++row) {
        std::string cells = t.Text(row, 2, 36);
        if (cells.size() != 36 || cells.substr(13, 4) != "   (" || cells.substr(20, 3) != ")  ") {
            continue;
        }
        PanelRow r;
        r.row = row;
        r.name = cells.substr(1, 12);
        r.name.erase(r.name.find_last_not_of(' ') + 1);
        r.number = std::atoi(cells.substr(17, 3).c_str());
        r.size = std::atol(cells.substr(23, 6).c_str());
        r.selected = CgaAttr(t.CellAt(row, 2)) == AttrHighlight && CgaAttr(t.CellAt(row, 37)) == AttrHighlight;
        out.push_back(r);
    }
    return out;
}

std::optional<PanelRow> SelectedRow(const PtyTerminal& t) {
    std::optional<PanelRow> found;
    for (const PanelRow& r : PanelEntries(t)) {
        if (!r.selected) continue;
        if (found) return std::nullopt;
        found = r;
    }
    return found;
}

// The panel is a whole window around the selection: consecutive numbers from the top row,
// the selection 8 rows down where 8 entries precede it.
bool SettledOn(const PtyTerminal& t, int number) {
    std::vector<PanelRow> rows = PanelEntries(t);
    std::optional<PanelRow> sel = SelectedRow(t);
    if (!sel || sel->number != number % 256 || rows.empty() || rows[0].row != 6) return false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].row != 6 + static_cast<int>(i)) return false;
        if (i > 0 && rows[i].number != (rows[i - 1].number + 1) % 256) return false;
    }
    int above = sel->row - 6;
    return above == std::min(8, number - 1);
}

bool WaitForSelected(PtyTerminal& t, int number, Millis timeout) {
    if (!t.WaitUntil([&] { return SettledOn(t, number); }, timeout)) return false;
    t.Pump(Millis{20});
    return SettledOn(t, number);
}

// Every name of the catalogue, walked from Home a page at a time.
std::vector<std::string> AllNames(PtyTerminal& t, int count) {
    std::set<std::string> seen;
    std::vector<std::string> names;
    t.Send(HomeKey);
    if (!WaitForSelected(t, 1)) return names;
    for (int selected = 1;;) {
        for (const PanelRow& r : PanelEntries(t)) {
            if (seen.insert(r.name).second) names.push_back(r.name);
        }
        if (selected == count) break;
        selected = std::min(selected + 15, count);
        t.Send(PgDnKey);
        if (!WaitForSelected(t, selected)) break;
    }
    return names;
}

// ---------------------------------------------------------------------------------------

std::string SandboxRoot(const ShellSandbox& box) { return fs::path(box.DriveC()).parent_path(); }

// A stand-in for both ADLIB players that notes each start: its arguments, NUL-separated,
// after their count.
bool LoggingPlayers(const std::string& folder) {
    const std::string body = "printf '%s\\000' \"$#\" \"$@\" >>\"$HOSTILE_LOG\"\n";
    return WriteScript(folder + "/playrol.exe", body) && WriteScript(folder + "/play.exe", body);
}

std::vector<std::vector<std::string>> ReadLog(const std::string& path) {
    std::string text = ReadFile(path);
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t j = text.find('\0', i);
        if (j == std::string::npos) break;
        words.push_back(text.substr(i, j - i));
        i = j + 1;
    }
    std::vector<std::vector<std::string>> runs;
    for (std::size_t w = 0; w < words.size();) {
        std::size_t n = std::strtoul(words[w].c_str(), nullptr, 10);
        std::vector<std::string> args(words.begin() + static_cast<long>(std::min(w + 1, words.size())),
                                      words.begin() + static_cast<long>(std::min(w + 1 + n, words.size())));
        runs.push_back(args);
        w += 1 + n;
    }
    return runs;
}

std::string QuirnetPlayer() { return std::string(QUIRNET_BUILD_DIR) + "/quirnet-player"; }

}  // namespace term

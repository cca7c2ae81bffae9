#include "song_drive.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "child_run.h"
#include "shell_session.h"

namespace term {

bool RunTool(const std::vector<std::string>& argv, Millis timeout) {
    if (argv.empty()) return false;
    // The tools' chatter is captured and dropped: it would only clutter the test log.
    return toolrun::RunTool(".", argv[0], argv, toolrun::EnvWith({}), static_cast<int>(timeout.count())).Exited(0);
}

bool MakeDemoDrive(const std::string& drive) {
    return RunTool({std::string(QUIRNET_SOURCE_DIR) + "/scripts/make-demo-drive.sh", drive, QUIRNET_BUILD_DIR});
}

bool MakeSong(const std::string& kind, const std::string& path, int seed) {
    return RunTool({std::string(QUIRNET_BUILD_DIR) + "/quirnet-songgen", kind, path, "--seed", std::to_string(seed)});
}

bool CopyFile(const std::string& from, const std::string& to) {
    std::error_code error;
    return std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error) && !error;
}

bool LinkPlayer(const std::string& link) {
    std::error_code error;
    std::filesystem::create_symlink(std::string(QUIRNET_BUILD_DIR) + "/quirnet-player", link, error);
    return !error;
}

bool WriteScript(const std::string& path, const std::string& body) {
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << "#!/bin/sh\n" << body;
        if (!out) return false;
    }
    return chmod(path.c_str(), 0755) == 0;
}

std::string ListRow(const std::string& name, int number, long size) {
    char row[64];
    std::snprintf(row, sizeof row, " %-12.12s   (%3d)  %6ld bytes ", name.c_str(), number, size);
    return row;
}

std::string ListRowText(const PtyTerminal& t, int row) { return t.Text(ListTop + row, ListLeft, ListWidth); }

bool ListRowHasAttr(const PtyTerminal& t, int row, int attr) {
    for (int c = 0; c < ListWidth; ++c) {
        if (CgaAttr(t.CellAt(ListTop + row, ListLeft + c)) != attr) return false;
    }
    return true;
}

int HighlightedRow(const PtyTerminal& t) {
    int found = -1;
    for (int r = 0; r < ListRows; ++r) {
        if (!ListRowHasAttr(t, r, 0x70)) continue;
        if (found >= 0) return -1;
        found = r;
    }
    return found;
}

int RowNumber(const PtyTerminal& t, int row) {
    std::string text = ListRowText(t, row);
    if (text.size() != ListWidth || text.compare(13, 4, "   (") != 0 || text[20] != ')') {
        return -1;
    }
    int number = 0;
    bool digits = false;
    for (char ch : text.substr(17, 3)) {
        if (ch == ' ' && !digits) continue;
        if (ch < '0' || ch > '9') return -1;
        number = number * 10 + (ch - '0');
        digits = true;
    }
    return digits ? number : -1;
}

int SelectedNumber(const PtyTerminal& t) {
    int row = HighlightedRow(t);
    return row < 0 ? -1 : RowNumber(t, row);
}

bool ShowsSelection(const PtyTerminal& t, int number) {
    if (!ShowsShellTitle(t) || t.Text(0, 0, 1) != "┌" || t.Text(24, 79, 1) != "┘") return false;
    int top = number > 9 ? number - 8 : 1;
    if (HighlightedRow(t) != number - top) return false;
    bool ended = false;
    const std::string blank(ListWidth, ' ');
    for (int r = 0; r < ListRows; ++r) {
        if (ended || RowNumber(t, r) < 0) {
            // Below the last entry the rows are blank, in the panel's colours.
            if (ListRowText(t, r) != blank || !ListRowHasAttr(t, r, 0x13)) return false;
            ended = true;
        } else if (RowNumber(t, r) != top + r || (r != number - top && !ListRowHasAttr(t, r, 0x13))) {
            return false;
        }
    }
    return true;
}

bool WaitForSelection(PtyTerminal& t, int number, Millis timeout) {
    return t.WaitUntil([&] { return ShowsSelection(t, number); }, timeout);
}

std::string ClockText(const PtyTerminal& t) { return t.Text(4, 57, 22); }

std::vector<std::string> StillRows(const PtyTerminal& t) {
    std::vector<std::string> rows;
    for (int r = 0; r < 25; ++r) {
        if (r == 4) {
            rows.push_back(t.Text(r, 0, 57) + "|" + t.Text(r, 79, 1));
        } else if (r == 13 || r == 14) {
            rows.push_back(t.Text(r, 0, 48) + "|" + t.Text(r, 72, 8));
        } else {
            rows.push_back(t.Text(r, 0, 80));
        }
    }
    return rows;
}

bool WaitForNoChildren(PtyTerminal& t, pid_t parent, Millis timeout) {
    return t.WaitUntil([&] { return ChildProcesses(parent).empty(); }, timeout);
}

std::vector<std::string> FindNamed(const std::string& root, const std::string& name) {
    std::vector<std::string> found;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(
             root, std::filesystem::directory_options::skip_permission_denied, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->path().filename() == name) found.push_back(it->path().string());
    }
    return found;
}

}  // namespace term

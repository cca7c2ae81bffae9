#include "shell_session.h"

#include <cstring>

extern char** environ;

namespace term {

std::string ShellPath() { return std::string(QUIRNET_BUILD_DIR) + "/quirnet"; }

ShellSandbox::ShellSandbox() : driveC_(root_.Dir("c")), work_(root_.Dir("work")), home_(root_.Dir("home")) {}

StartOptions ShellSandbox::Options(std::vector<std::string> args) const {
    StartOptions options({ShellPath()});
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    options.cwd = work_;
    options.env = {{"QUIRNET_DRIVE_C", driveC_}, {"HOME", home_}, {"LANG", "C.UTF-8"}};
    options.unsetEnv = {"LC_ALL", "LC_CTYPE", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "COMSPEC"};
    // Other drives and a render folder of the test's own environment must not leak in.
    for (char** e = environ; *e != nullptr; ++e) {
        std::string_view entry(*e);
        std::string_view name = entry.substr(0, entry.find('='));
        if (name.starts_with("QUIRNET_") && name != "QUIRNET_DRIVE_C") {
            options.unsetEnv.emplace_back(name);
        }
    }
    return options;
}

int CgaColour(const Colour& c) {
    if (c.isDefault) return -1;
    if (c.index >= 0 && c.index < 16) {
        return (c.index & 0xA) | ((c.index & 1) << 2) | ((c.index >> 2) & 1);
    }
    static const int Rgb[16][3] = {
        {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
        {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
        {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
        {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
    };
    int best = 0;
    long bestDistance = -1;
    for (int i = 0; i < 16; ++i) {
        long dr = c.r - Rgb[i][0], dg = c.g - Rgb[i][1], db = c.b - Rgb[i][2];
        long distance = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

int CgaAttr(const Cell& c) {
    int fg = CgaColour(c.fg), bg = CgaColour(c.bg);
    if (fg < 0 || bg < 0) return -1;
    return bg << 4 | fg;
}

bool ShowsShellTitle(const PtyTerminal& t) { return t.Text(1, 16, 49) == ShellTitle; }

bool WaitForShellTitle(PtyTerminal& t, Millis timeout) {
    return t.WaitUntil([&] { return ShowsShellTitle(t); }, timeout);
}

bool WaitForStatusHeadings(PtyTerminal& t, Millis timeout) {
    return t.WaitUntil([&] { return t.Text(4, 41, 12) == "INSTRUCTIONS"; }, timeout);
}

}  // namespace term

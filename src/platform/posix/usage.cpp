#include "platform/posix/usage.h"

#include <cstdio>

#ifndef QUIRNET_VERSION
#error "the build gives QUIRNET_VERSION"
#endif

namespace posix {

const std::string_view UsageText =
    "Usage: quirnet [+A|-A] [+T|-T]\n"
    "       quirnet ?|HELP\n"
    "       quirnet --help|--version\n"
    "\n"
    "A full-screen 80x25 sound shell: lists the ROL and MUS songs of C:\\ADLIB and\n"
    "the MOD modules of C:\\TRAKBLAS in one sorted catalogue and plays the one you\n"
    "pick.\n"
    "\n"
    "Switches (any letter case; a later one wins; anything else is ignored):\n"
    "  +A, -A     list ADLIB songs (ROL, MUS), or leave them out\n"
    "  +T, -T     list TRAKBLASTER modules (MOD), or leave them out\n"
    "  ?, HELP    the shell's own help text, written on the terminal\n"
    "  --help     this text;  --version  the version\n"
    "\n"
    "Keys:\n"
    "  Up, Down, PgUp, PgDn, Home, End   move through the catalogue\n"
    "  a letter, digit or sign           the next entry whose name begins with it\n"
    "  Enter                             play the entry (Esc or Ctrl-C stops it)\n"
    "  Esc                               leave: your screen comes back as it was\n"
    "  Ctrl-C                            end at once, with exit status 255\n"
    "\n"
    "Environment:\n"
    "  QUIRNET_DRIVE_C     the folder of drive C: (default\n"
    "                      ${XDG_DATA_HOME:-$HOME/.local/share}/quirnet/c)\n"
    "  QUIRNET_DRIVE_L     the folder of drive L:, for any letter L but C and Z\n"
    "  QUIRNET_RENDER_DIR  the players write WAV files there instead of playing; a\n"
    "                      relative folder is taken from where the shell was started\n"
    "  COMSPEC             the command interpreter (default: quirnet-cmd)\n"
    "  PATH                where the interpreter looks after the current folder\n"
    "  TERM, ESCDELAY      the terminal type; milliseconds after a lone Esc (100)\n"
    "  PULSE_SERVER        the sound server the players reach\n"
    "\n"
    "Files:\n"
    "  C:\\ADLIB      *.ROL, *.MUS with *.SND, STANDARD.BNK; playrol.exe, play.exe\n"
    "  C:\\TRAKBLAS   *.MOD; trak.exe\n"
    "  quirnet-install-players links the bundled players into those folders.\n"
    "\n"
    "See quirnet(1).\n";

std::string VersionText() { return "quirnet " QUIRNET_VERSION; }

std::optional<int> AnswerInfoRequest(const std::vector<std::string>& words) {
    for (const std::string& word : words) {
        if (word != "--help" && word != "--version") continue;
        std::string text = word == "--help" ? std::string(UsageText) : VersionText() + "\n";
        bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
        if (std::fflush(stdout) != 0 || !written) {
            std::fputs("quirnet: cannot write to standard output\n", stderr);
            return 1;
        }
        return 0;
    }
    return std::nullopt;
}

}  // namespace posix

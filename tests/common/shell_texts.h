// The shell's fixed texts, written out here rather than read from the code: a letter
// changed in the code must fail a test. Shared by the unit and terminal tests.
#pragma once

#include <string_view>

namespace shelltext {

inline constexpr std::string_view Title = "QUIRNET 1.51 for SOUNDBLASTER -- A PC Sound Shell";
inline constexpr std::string_view AuthorCredit = "Written by Imra Volk and Tomas Quill for QUIRNET";
inline constexpr std::string_view RightsNotice = "(C) Copyright 1996 Lantern Row Soundworks, Fernwick QN.";
inline constexpr std::string_view AuthorByline = "Written by I. Volk and T. Quill";

// Shown by the seconds' units digit: 0 to 2, 3 to 5, 6 to 9.
inline constexpr std::string_view CreditPairs[3][2] = {
    {"    ivolk@example.org   ", "   tquill@example.org   "},
    {"     12 Lantern Row     ", "   Fernwick, QN 00042   "},
    {"   Thank you for your   ", "    QUIRNET SUPPORT!    "},
};

// The help text of a program file named QUIRNET, line by line, without the line ends.
inline constexpr std::string_view HelpLines[] = {
    "",
    Title,
    AuthorCredit,
    "",
    RightsNotice,
    "",
    "Syntax: QUIRNET {Flags}",
    "",
    "     +A | +a : Display  ADLIB Files        (eg. ROL/MUS)",
    "     -A | -a : Suppress ADLIB Files        (eg. ROL/MUS)",
    "     +T | +t : Display  TRAKBLASTER Files  (eg. MOD)",
    "     -T | -t : Suppress TRAKBLASTER Files  (eg. MOD)",
};

// quirnet --help, line by line, without the line ends.
inline constexpr std::string_view UsageLines[] = {
    "Usage: quirnet [+A|-A] [+T|-T]",
    "       quirnet ?|HELP",
    "       quirnet --help|--version",
    "",
    "A full-screen 80x25 sound shell: lists the ROL and MUS songs of C:\\ADLIB and",
    "the MOD modules of C:\\TRAKBLAS in one sorted catalogue and plays the one you",
    "pick.",
    "",
    "Switches (any letter case; a later one wins; anything else is ignored):",
    "  +A, -A     list ADLIB songs (ROL, MUS), or leave them out",
    "  +T, -T     list TRAKBLASTER modules (MOD), or leave them out",
    "  ?, HELP    the shell's own help text, written on the terminal",
    "  --help     this text;  --version  the version",
    "",
    "Keys:",
    "  Up, Down, PgUp, PgDn, Home, End   move through the catalogue",
    "  a letter, digit or sign           the next entry whose name begins with it",
    "  Enter                             play the entry (Esc or Ctrl-C stops it)",
    "  Esc                               leave: your screen comes back as it was",
    "  Ctrl-C                            end at once, with exit status 255",
    "",
    "Environment:",
    "  QUIRNET_DRIVE_C     the folder of drive C: (default",
    "                      ${XDG_DATA_HOME:-$HOME/.local/share}/quirnet/c)",
    "  QUIRNET_DRIVE_L     the folder of drive L:, for any letter L but C and Z",
    "  QUIRNET_RENDER_DIR  the players write WAV files there instead of playing; a",
    "                      relative folder is taken from where the shell was started",
    "  COMSPEC             the command interpreter (default: quirnet-cmd)",
    "  PATH                where the interpreter looks after the current folder",
    "  TERM, ESCDELAY      the terminal type; milliseconds after a lone Esc (100)",
    "  PULSE_SERVER        the sound server the players reach",
    "",
    "Files:",
    "  C:\\ADLIB      *.ROL, *.MUS with *.SND, STANDARD.BNK; playrol.exe, play.exe",
    "  C:\\TRAKBLAS   *.MOD; trak.exe",
    "  quirnet-install-players links the bundled players into those folders.",
    "",
    "See quirnet(1).",
};

// The widths the layout is built on.
static_assert(Title.size() == 49 && AuthorCredit.size() == 48 && RightsNotice.size() == 55);
static_assert(AuthorByline.size() == 31);
static_assert(CreditPairs[0][0].size() == 24 && CreditPairs[0][1].size() == 24 && CreditPairs[1][0].size() == 24 &&
              CreditPairs[1][1].size() == 24 && CreditPairs[2][0].size() == 24 && CreditPairs[2][1].size() == 24);
static_assert(HelpLines[8].size() == 56 && HelpLines[9].size() == 56 && HelpLines[10].size() == 52 &&
              HelpLines[11].size() == 52);

}  // namespace shelltext

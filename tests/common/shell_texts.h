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

// The widths the layout is built on.
static_assert(Title.size() == 49 && AuthorCredit.size() == 48 && RightsNotice.size() == 55);
static_assert(AuthorByline.size() == 31);
static_assert(CreditPairs[0][0].size() == 24 && CreditPairs[0][1].size() == 24 &&
              CreditPairs[1][0].size() == 24 && CreditPairs[1][1].size() == 24 &&
              CreditPairs[2][0].size() == 24 && CreditPairs[2][1].size() == 24);
static_assert(HelpLines[8].size() == 56 && HelpLines[9].size() == 56 && HelpLines[10].size() == 52 &&
              HelpLines[11].size() == 52);

}  // namespace shelltext

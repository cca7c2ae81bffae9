// What start-up tells the scan and the player launch: which kinds of song are wanted and
// where the shell started. Start-up sets them before the scan; nothing below the shell
// writes them.
#pragma once

#include "platform/text.h"

struct ShellOptionsRecord {
    bool AdlibEnabled = true;  // ROL and MUS songs listed and played
    bool TrakEnabled = true;   // MOD modules listed and played
};

extern ShellOptionsRecord ShellOptions;
extern PathText StartDir;  // drive included, e.g. "D:\MUSIC"

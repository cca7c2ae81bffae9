// The lower parts of trak.exe's page, drawn from plain data: the pattern as it plays, the
// module's names and message (the page Tab shows), the help page, and the bottom line with
// the keys and what the play loop reports. Each returns true when a cell of the page
// changed, so that a frame goes out only then.
#pragma once

#include "platform/platform.h"
#include "player/screen/play_status.h"
#include "player/song/module_data.h"

namespace player {

// Where the parts lie on the page (rows from 1).
constexpr int PatternRuleRow = 15;  // the rule over the pattern, with the channel numbers
constexpr int PatternTop = 16, PatternBottom = 24;
constexpr int PatternCurrentRow = (PatternTop + PatternBottom) / 2;
constexpr int PatternNumberColumn = 3;  // the row's number, three columns wide
constexpr int PatternCellColumn = 6;    // each channel: a rule column, then its cell
constexpr int PatternCellColumns = 79 - PatternCellColumn + 1;
constexpr int TextsTop = 10;              // the names and message page and the help page: rows 10 to 24
constexpr int TextsRows = 24 - TextsTop;  // the lines below the page's rule
constexpr int StatusRow = 25;

// How many channels' cells stand side by side; 0 for text that is not whole.
int ChannelsThatFit(const PatternText& text);
// The first channel to show: first as it was, moved only as far as keeps the cursor in sight.
int FirstChannelShown(const PatternText& text, int first, int cursor);
// The page column where the cell of the slot-th channel shown starts (its rule one to the left).
int PatternCellAt(const PatternText& text, int slot);

// Rows PatternRuleRow to PatternBottom: the channels text holds, row of text in the middle,
// highlighted, the rows around it above and below. The rule numbers the channels,
// marks the cursor's and the muted ones (status), and says how many are left out on each
// side ("+N" at its left, "+N more" at its right).
bool DrawPatternView(platform::Page& page, const PatternText& text, int row, const PlayStatus& status = {});

// The names and message page, Up and Down scrolled: the names in three columns, numbered
// as the cells write them (two hex digits), then the message (or a word that there is none)
// with its long lines wrapped. How far it scrolls: its lines past the page's TextsRows.
bool DrawModuleTexts(platform::Page& page, const ModuleTexts& texts, int scroll = 0);
int ModuleTextsScrollMost(const ModuleTexts& texts);

// The help page: every key trak.exe takes, one line each.
bool DrawTrakHelp(platform::Page& page);

// The bottom line: "[ESC] to END", the other keys' names, and the status at its right end.
bool DrawPlayStatus(platform::Page& page, const PlayStatus& status);

}  // namespace player

// The lower parts of trak.exe's page, drawn from plain data: the pattern as it plays, the
// module's names and message (the page Tab shows), and the bottom line with the keys and
// what the play loop reports. Each returns true when a cell of the page changed, so that
// a frame goes out only then.
#pragma once

#include "platform/platform.h"
#include "player/song/module_data.h"
#include "player/screen/play_status.h"

namespace player {

// Where the parts lie on the page (rows from 1).
constexpr int PatternRuleRow = 15;  // the rule over the pattern, with the channel numbers
constexpr int PatternTop = 16, PatternBottom = 24;
constexpr int PatternCurrentRow = (PatternTop + PatternBottom) / 2;
constexpr int PatternNumberColumn = 3;  // the row's number, three columns wide
constexpr int PatternCellColumn = 6;    // each channel: a rule column, then its cell
constexpr int PatternCellColumns = 79 - PatternCellColumn + 1;
constexpr int TextsTop = 10;  // the names and message page covers rows TextsTop to 24
constexpr int StatusRow = 25;

// The page column where channel c's cell starts (its rule one to the left).
int PatternCellAt(const PatternText& text, int channel);

// Rows PatternRuleRow to PatternBottom: row of text in the middle, highlighted, the rows
// around it above and below; "+N more" on the rule when channels are left out.
bool DrawPatternView(platform::Page& page, const PatternText& text, int row);

// Rows TextsTop to 24: the names in three columns, then the message (or a word that
// there is none), each cut to what fits.
bool DrawModuleTexts(platform::Page& page, const ModuleTexts& texts);

// The bottom line: "[ESC] to END", the other keys' names, and the status at its right end.
bool DrawPlayStatus(platform::Page& page, const PlayStatus& status);

}  // namespace player

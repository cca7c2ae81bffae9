// trak.exe's now-playing screen: the whole 80 x 25 page in the shell's look, with the song's
// DOS name, the module's title, format and channels, order / pattern / row, elapsed and
// total time with a bar; below them either a level meter per channel over the pattern as it
// plays, or (Tab) the module's names and message; the keys and the status on the bottom line.
#pragma once

#include <string>

#include "platform/platform.h"
#include "player/screen/pattern_view.h"
#include "player/screen/play_status.h"
#include "player/song/song.h"

namespace player {

// The parts that stay the same while the song plays in this view; drawn at the start and
// again when the view changes.
void DrawNowPlayingFrame(platform::Page& page, const std::string& songName, const SongFacts& facts,
                         const ModuleTexts& texts, PlayView view);
// The parts that move: position, time, and in the main view the meters and the pattern
// (pattern: the one position.Pattern names, see FormatPattern); the bottom line. True when
// a cell changed: only then is a frame worth sending.
bool DrawNowPlayingPosition(platform::Page& page, const SongFacts& facts, const SongPosition& position,
                            const PatternText& pattern, const PlayStatus& status);

// The page of one song as it plays: the frame drawn again when the view changes, the
// pattern formatted once when it begins to be heard.
class NowPlayingScreen {
public:
    NowPlayingScreen(const Song& song, std::string songName);
    // The whole page, at the start.
    void Start(platform::Page& page);
    // The page for what is heard; true when a cell changed.
    bool Draw(platform::Page& page, const SongPosition& heard, const PlayStatus& status);
    // How far Up and Down scroll the names page.
    int ScrollMost() const;
    // The song's name, known later than the song (a folder of many names): the frame is
    // drawn again with it at the next Draw.
    void Rename(std::string songName);

private:
    const Song& TheSong;
    std::string SongName;
    SongFacts Facts;
    ModuleTexts Texts;
    PatternText Pattern;
    PlayView View = PlayView::Main;
    bool Renamed = false;
};

}  // namespace player

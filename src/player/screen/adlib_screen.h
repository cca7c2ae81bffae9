// What playrol.exe and play.exe show while they play: the shell's screen as the shell left
// it; in answer to a key, for 2 s, what the key did in the place of "Now Playing
// Request..." on row 5 (same attribute); the voices page on Tab and the keys on h, each
// giving back the shell's screen cell for cell when it goes.
#pragma once

#include <string>

#include "platform/platform.h"
#include "player/screen/play_status.h"
#include "player/song/song.h"

namespace player {

// The place of "Now Playing Request..." on the shell's screen.
constexpr int AnswerColumn = 58, AnswerRow = 5, AnswerWidth = 22;
constexpr int AnswerShownMs = 2000;
// The voices page moves 20 times a second.
constexpr int VoicesFrameMs = 50;

// The words for what the keys between two statuses did; empty when they did nothing to say.
std::string AnswerOf(const PlayStatus& before, const PlayStatus& now, double totalSeconds);

// What a Draw changed, to be sent to the terminal.
enum class ScreenChange { Nothing, Answer, Page };

class AdlibScreen {
public:
    AdlibScreen(const Song& song, std::string songName);
    // The shell's page as the player found it: what every page here gives back.
    void Start(const platform::Page& shell);
    // The song's DOS name, once it is known.
    void Rename(std::string songName) { SongName = std::move(songName); }
    ScreenChange Draw(platform::Page& page, const SongPosition& heard, const PlayStatus& status, long long nowMs);
    // Puts the shell's page back; true when the page differed from it.
    bool ShellPage(platform::Page& page) const;
    // How long the loop may wait before the next Draw has something to do.
    int NextDrawInMs(long long nowMs) const;

private:
    SongFacts Facts;
    std::string SongName;
    platform::Page Shell{};
    PlayStatus Before;
    std::string Answer;
    long long AnswerUntil = -1;
    bool AnswerShown = false;
    PlayView View = PlayView::Main;
};

}  // namespace player

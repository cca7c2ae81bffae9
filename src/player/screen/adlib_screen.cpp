#include "player/screen/adlib_screen.h"

#include <algorithm>
#include <cstring>

#include "player/screen/now_playing.h"
#include "player/screen/page_draw.h"
#include "player/screen/voices_page.h"

namespace player {

namespace {

std::string Voice(int channel) { return "Voice " + std::to_string(channel + 1); }

}  // namespace

std::string AnswerOf(const PlayStatus& before, const PlayStatus& now, double totalSeconds) {
    std::string answer;
    if (now.DoneCount != before.DoneCount) {
        switch (now.Done) {
        case KeyDone::Muted: answer = Voice(now.DoneChannel) + " off"; break;
        case KeyDone::Unmuted: answer = Voice(now.DoneChannel) + " on"; break;
        case KeyDone::Soloed: answer = Voice(now.DoneChannel) + " alone"; break;
        case KeyDone::AllBack: answer = "All voices on"; break;
        case KeyDone::Cursor: answer = Voice(now.DoneChannel); break;
        case KeyDone::LoopOn: answer = "Loop on"; break;
        case KeyDone::LoopOff: answer = "Loop off"; break;
        case KeyDone::FromStart: answer = ClockText(0) + " / " + ClockText(totalSeconds); break;
        case KeyDone::NoChannel: answer = "No " + Voice(now.DoneChannel); break;
        case KeyDone::None: break;
        }
    }
    if (now.Paused != before.Paused) answer = now.Paused ? "Paused" : "Playing";
    if (now.VolumePercent != before.VolumePercent) answer = "Volume " + std::to_string(now.VolumePercent) + "%";
    if (now.SoughtTo && (!before.SoughtTo || *now.SoughtTo != *before.SoughtTo))
        answer = ClockText(*now.SoughtTo) + " / " + ClockText(totalSeconds);
    return answer;
}

AdlibScreen::AdlibScreen(const Song& song, std::string songName) : Facts(song.Facts()), SongName(std::move(songName)) {}

void AdlibScreen::Start(const platform::Page& shell) { Shell = shell; }

ScreenChange AdlibScreen::Draw(platform::Page& page, const SongPosition& heard, const PlayStatus& status,
                               long long nowMs) {
    const std::string answer = AnswerOf(Before, status, Facts.TotalSeconds);
    const bool leftHelp = View == PlayView::Help && status.View != PlayView::Help;
    Before = status;
    if (!answer.empty() && !leftHelp) {
        Answer = answer;
        AnswerUntil = nowMs + AnswerShownMs;
    }
    const bool answering = AnswerUntil >= 0 && nowMs < AnswerUntil;
    const PlayView was = View;
    View = status.View;
    const PlayView under = View == PlayView::Help ? status.BehindHelp : View;
    if (leftHelp) AnswerUntil = -1;  // the key that closed the page does nothing else

    if (View == PlayView::Main) {
        // The shell's screen, with the answer on row 5 while it stands.
        // Back from a page of ours: the shell's screen cell for cell, no answer on it.
        const bool wasElsewhere = was != PlayView::Main;
        if (wasElsewhere) {
            page = Shell;
            AnswerUntil = -1;
        }
        const bool show = AnswerUntil >= 0 && nowMs < AnswerUntil;
        platform::Page before = page;
        for (int c = 0; c < AnswerWidth; ++c)
            page.At(AnswerColumn + c, AnswerRow) = Shell.At(AnswerColumn + c, AnswerRow);
        if (show) {
            std::string text = Answer.substr(0, AnswerWidth);  // our own words: plain ASCII
            text.resize(AnswerWidth, ' ');
            PutText(page, AnswerColumn, AnswerRow, text, Shell.At(AnswerColumn, AnswerRow).Attr);
        }
        AnswerShown = show;
        if (wasElsewhere) return ScreenChange::Page;
        return std::memcmp(&before, &page, sizeof page) != 0 ? ScreenChange::Answer : ScreenChange::Nothing;
    }
    const platform::Page before = page;
    if (under == PlayView::Main)
        page = Shell;
    else
        DrawVoicesPage(page, SongName, Facts, heard, status, answering ? Answer : std::string());
    if (View == PlayView::Help) DrawAdlibHelp(page);
    return std::memcmp(&before, &page, sizeof page) != 0 ? ScreenChange::Page : ScreenChange::Nothing;
}

bool AdlibScreen::ShellPage(platform::Page& page) const {
    const bool differs = std::memcmp(&page, &Shell, sizeof page) != 0;
    page = Shell;
    return differs;
}

int AdlibScreen::NextDrawInMs(long long nowMs) const {
    if (View == PlayView::Names) return VoicesFrameMs;
    if (View == PlayView::Main && AnswerUntil >= 0 && nowMs < AnswerUntil)
        return static_cast<int>(std::max(1LL, AnswerUntil - nowMs));
    // Nothing moves: a look now and then costs one wake.
    return 1000;
}

}  // namespace player

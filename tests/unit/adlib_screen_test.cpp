// The AdLib players' screen over the shell's page, by the clock it is given: each key's words
// on row 5, the row back 2 s after the last key, the voices page and the keys' page giving the
// shell's page back exactly, and how long the loop may sleep.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "player/screen/adlib_screen.h"
#include "player/song/song.h"

namespace {

using player::KeyDone;
using player::PlayStatus;
using player::PlayView;
using player::ScreenChange;

// A song that is only its facts.
class FactsSong final : public player::Song {
public:
    player::SongKind Kind() const override { return player::SongKind::Rol; }
    std::size_t Render(std::int16_t*, std::size_t) override { return 0; }
    bool Ended() const override { return false; }
    player::SongFacts Facts() const override {
        player::SongFacts f;
        f.Title = "Tune";
        f.Format = "ROL";
        f.Chip = "Nuked OPL3";
        f.TotalSeconds = 90;
        f.Channels = 9;
        return f;
    }
    void Position(player::SongPosition&) const override {}
    bool Seek(double, const player::StopAsked&) override { return true; }
};

std::string Row5(const platform::Page& page) {
    std::string s;
    for (int c = player::AnswerColumn; c < player::AnswerColumn + player::AnswerWidth; ++c)
        s += static_cast<char>(page.At(c, 5).Char);
    return s;
}

platform::Page ShellPage() {
    platform::Page page;
    for (int i = 0; i < platform::PageRows * platform::PageColumns; ++i)
        page.Cells[i] = {static_cast<std::uint8_t>('a' + i % 26), static_cast<std::uint8_t>(0x10 + i % 7)};
    const std::string now = "Now Playing Request...";
    for (int c = 0; c < 22; ++c)
        page.At(58 + c, 5) = {static_cast<std::uint8_t>(now[static_cast<std::size_t>(c)]), 0x1E};
    return page;
}

}  // namespace

TEST(AdlibAnswer, EachKeysWords) {
    PlayStatus before;
    struct Case {
        const char* Name;
        std::function<void(PlayStatus&)> Key;
        std::string Words;
    } cases[] = {
        {"nothing", [](PlayStatus&) {}, ""},
        {"pause", [](PlayStatus& s) { s.Paused = true; }, "Paused"},
        {"volume", [](PlayStatus& s) { s.VolumePercent = 80; }, "Volume 80%"},
        {"seek", [](PlayStatus& s) { s.SoughtTo = 35.2; }, "0:35 / 1:30"},
        {"mute", [](PlayStatus& s) { s.Done = KeyDone::Muted, s.DoneChannel = 2, ++s.DoneCount; }, "Voice 3 off"},
        {"unmute", [](PlayStatus& s) { s.Done = KeyDone::Unmuted, s.DoneChannel = 10, ++s.DoneCount; }, "Voice 11 on"},
        {"solo", [](PlayStatus& s) { s.Done = KeyDone::Soloed, s.DoneChannel = 0, ++s.DoneCount; }, "Voice 1 alone"},
        {"all back", [](PlayStatus& s) { s.Done = KeyDone::AllBack, ++s.DoneCount; }, "All voices on"},
        {"loop", [](PlayStatus& s) { s.Done = KeyDone::LoopOn, ++s.DoneCount; }, "Loop on"},
        {"home", [](PlayStatus& s) { s.Done = KeyDone::FromStart, ++s.DoneCount; }, "0:00 / 1:30"},
        {"no such voice", [](PlayStatus& s) { s.Done = KeyDone::NoChannel, s.DoneChannel = 9, ++s.DoneCount; },
         "No Voice 10"},
        // The same answer again is a new key when the count moved.
        {"again", [](PlayStatus& s) { s.Done = KeyDone::None, ++s.DoneCount; }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        PlayStatus now = before;
        c.Key(now);
        EXPECT_EQ(player::AnswerOf(before, now, 90), c.Words);
    }
}

TEST(AdlibScreen, AnswerStandsTwoSecondsThenTheShellsRowIsBack) {
    FactsSong song;
    player::AdlibScreen screen(song, "SONG.ROL");
    const platform::Page shell = ShellPage();
    platform::Page page = shell;
    screen.Start(shell);
    PlayStatus s;
    player::SongPosition heard;
    EXPECT_EQ(screen.Draw(page, heard, s, 0), ScreenChange::Nothing);
    EXPECT_EQ(screen.NextDrawInMs(0), 1000) << "a wake a second while nothing moves";
    s.Paused = true;
    EXPECT_EQ(screen.Draw(page, heard, s, 100), ScreenChange::Answer);
    EXPECT_EQ(Row5(page), "Paused                ");
    EXPECT_EQ(page.At(58, 5).Attr, 0x1E);
    EXPECT_EQ(screen.NextDrawInMs(100), 2000);
    s.VolumePercent = 90;  // a second key one second on: two more seconds
    EXPECT_EQ(screen.Draw(page, heard, s, 1100), ScreenChange::Answer);
    EXPECT_EQ(Row5(page), "Volume 90%            ");
    EXPECT_EQ(screen.Draw(page, heard, s, 3000), ScreenChange::Nothing);
    EXPECT_EQ(screen.Draw(page, heard, s, 3100), ScreenChange::Answer);
    EXPECT_EQ(std::memcmp(&page, &shell, sizeof page), 0) << "the row is back cell for cell";
}

TEST(AdlibScreen, VoicesAndKeysPagesGiveTheShellsPageBack) {
    FactsSong song;
    player::AdlibScreen screen(song, "SONG.ROL");
    const platform::Page shell = ShellPage();
    platform::Page page = shell;
    screen.Start(shell);
    PlayStatus s;
    s.Channels = 9;
    s.Muted.assign(9, false);
    player::SongPosition heard;
    heard.Voices.resize(9);
    screen.Draw(page, heard, s, 0);
    s.View = PlayView::Names;
    EXPECT_EQ(screen.Draw(page, heard, s, 10), ScreenChange::Page);
    EXPECT_EQ(screen.NextDrawInMs(10), player::VoicesFrameMs) << "20 frames a second on the voices page";
    // A mute there: its words on the page's own line, none left on the shell's row later.
    s.Muted[2] = true, s.Done = KeyDone::Muted, s.DoneChannel = 2, ++s.DoneCount;
    screen.Draw(page, heard, s, 20);
    s.View = PlayView::Main;
    EXPECT_EQ(screen.Draw(page, heard, s, 30), ScreenChange::Page);
    EXPECT_EQ(std::memcmp(&page, &shell, sizeof page), 0);
    // The keys over the shell's page; the key that closes them answers nothing.
    s.View = PlayView::Help, s.BehindHelp = PlayView::Main;
    EXPECT_EQ(screen.Draw(page, heard, s, 40), ScreenChange::Page);
    EXPECT_NE(std::memcmp(&page, &shell, sizeof page), 0);
    s.View = PlayView::Main;
    screen.Draw(page, heard, s, 50);
    EXPECT_EQ(std::memcmp(&page, &shell, sizeof page), 0);
    // Whatever is up at the end, the shell's page comes back.
    s.View = PlayView::Names;
    screen.Draw(page, heard, s, 60);
    EXPECT_TRUE(screen.ShellPage(page));
    EXPECT_EQ(std::memcmp(&page, &shell, sizeof page), 0);
}

#include "player/screen/voices_page.h"

#include <algorithm>
#include <cmath>

#include "platform/cp437_glyphs.h"
#include "player/screen/now_playing.h"
#include "player/screen/page_draw.h"
#include "player/song/module_text.h"

namespace player {

namespace glyph = platform::glyph;

namespace {

constexpr int VoiceTop = 10, LevelColumn = 46, LevelWidth = 20;
constexpr int BarColumn = 30, BarWidth = 46;
// The percussion voices' names, for a voice whose instrument the bank does not tell.
const char* const DrumNames[] = {"bass drum", "snare", "tom-tom", "cymbal", "hi-hat"};

std::string Fit(std::string s, std::size_t width) {
    if (s.size() > width) s.resize(width);
    return s + std::string(width - s.size(), ' ');
}

void DrawKeysLine(platform::Page& page, const std::string& answer) {
    constexpr int row = platform::PageRows;
    page.At(1, row) = {glyph::CornerBottomLeft, AttrFrame};
    FillCells(page, 2, row, platform::PageColumns - 2, 1, glyph::Horizontal, AttrFrame);
    page.At(platform::PageColumns, row) = {glyph::CornerBottomRight, AttrFrame};
    PutText(page, 4, row, " [ESC] to END ", AttrTitle);
    PutText(page, 19, row, " Tab ", AttrTitle);
    PutText(page, 24, row, "back ", AttrBase);
    PutText(page, 29, row, "1-0 m s ", AttrTitle);
    PutText(page, 37, row, "Mute ", AttrBase);
    PutText(page, 42, row, "h ", AttrTitle);
    PutText(page, 44, row, "Keys ", AttrBase);
    if (!answer.empty()) {
        std::string shown = " " + answer.substr(0, 28) + " ";
        PutText(page, platform::PageColumns - 1 - static_cast<int>(shown.size()), row, shown, AttrTitle);
    }
}

}  // namespace

std::string NoteName(int note) {
    static const char* const Names[] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
    if (note < 0 || note > 127) return {};
    return Names[note % 12] + std::to_string(note / 12 - 1);
}

void DrawVoicesPage(platform::Page& page, const std::string& songName, const SongFacts& facts,
                    const SongPosition& heard, const PlayStatus& status, const std::string& answer) {
    FillCells(page, 1, 1, platform::PageColumns, platform::PageRows, ' ', AttrBase);
    DrawFrame(page, 1, 1, 80, 4, AttrFrame, AttrBase);
    PutText(page, 3, 2, "ADLIB", AttrTitle);
    const std::string name = songName.substr(0, 12);
    const std::string playing = "Now Playing " + name;
    PutText(page, 79 - static_cast<int>(playing.size()), 2, playing, AttrTitle);
    DrawFrame(page, 1, 4, 80, 22, AttrFrame, AttrBase);
    page.At(1, 4).Char = glyph::TeeRight;
    page.At(80, 4).Char = glyph::TeeLeft;

    PutText(page, 4, 5, "Song", AttrBase);
    PutText(page, 14, 5, name, AttrTitle);
    PutText(page, 4, 6, "Title", AttrBase);
    const std::string title = SafeModuleText(facts.Title, 64);
    PutText(page, 14, 6, Fit(title.empty() ? "(none)" : title, 64), AttrTitle);
    PutText(page, 4, 7, "Kind", AttrBase);
    PutText(page, 14, 7, Fit(SafeModuleText(facts.Format, 30) + " on " + facts.Chip, 64), AttrTitle);
    PutText(page, 4, 8, "Time", AttrBase);
    const bool known = std::isfinite(facts.TotalSeconds) && facts.TotalSeconds > 0;
    PutText(page, 14, 8, Fit(ClockText(heard.Seconds) + (known ? " / " + ClockText(facts.TotalSeconds) : ""), 15),
            AttrTitle);
    const double part = known ? std::clamp(heard.Seconds / facts.TotalSeconds, 0.0, 1.0) : 0;
    FillCells(page, BarColumn, 8, BarWidth, 1, glyph::LightShade, AttrFrame);
    FillCells(page, BarColumn, 8, static_cast<int>(part * BarWidth + 0.5), 1, glyph::FullBlock, AttrTitle);

    PutText(page, 4, 9, "Voice", AttrBase);
    PutText(page, 12, 9, "Instrument", AttrBase);
    PutText(page, 38, 9, "Note", AttrBase);
    PutText(page, LevelColumn, 9, "Level", AttrBase);
    PutText(page, 70, 9, "Muted", AttrBase);
    const int voices = std::clamp(status.Channels, 0, platform::PageRows - VoiceTop - 1);
    for (int v = 0; v < voices; ++v) {
        const int row = VoiceTop + v;
        const VoiceNow now =
            v < static_cast<int>(heard.Voices.size()) ? heard.Voices[static_cast<std::size_t>(v)] : VoiceNow{};
        const bool cursor = v == status.Cursor;
        const bool muted = v < static_cast<int>(status.Muted.size()) && status.Muted[static_cast<std::size_t>(v)];
        page.At(3, row) = {cursor ? glyph::ArrowRight : static_cast<std::uint8_t>(' '), AttrTitle};
        PutText(page, 5, row, Fit(std::to_string(v + 1), 3), cursor ? AttrTitle : AttrBase);
        std::string instrument;
        if (now.Instrument >= 0 && now.Instrument < static_cast<int>(facts.Instruments.size()))
            instrument = SafeModuleText(facts.Instruments[static_cast<std::size_t>(now.Instrument)], 24);
        else if (voices == 11 && v >= 6)
            instrument = DrumNames[v - 6];
        PutText(page, 12, row, Fit(instrument, 24), AttrTitle);
        PutText(page, 38, row, Fit(NoteName(now.Note), 4), AttrTitle);
        const float level = std::isfinite(now.Level) ? std::clamp(now.Level, 0.0f, 1.0f) : 0.0f;
        const int cells = static_cast<int>(std::sqrt(level) * LevelWidth + 0.5f);
        FillCells(page, LevelColumn, row, LevelWidth, 1, glyph::LightShade, AttrFrame);
        FillCells(page, LevelColumn, row, cells, 1, glyph::FullBlock, muted ? AttrFrame : AttrTitle);
        PutText(page, 70, row, muted ? "muted" : "     ", AttrTitle);
    }
    DrawKeysLine(page, answer);
}

void DrawAdlibHelp(platform::Page& page) {
    static const char* const Lines[][2] = {
        {"Esc, Ctrl-C", "end the song"},
        {"Space", "pause and resume"},
        {"Left, Right", "seek 5 s"},
        {"PgUp, PgDn", "seek 30 s"},
        {"Home", "back to the start"},
        {"+ -", "volume in 10% steps"},
        {"Tab", "the voices / the shell's screen"},
        {"1 ... 9, 0", "mute and unmute voice 1 ... 10"},
        {"< > , .", "move the voice cursor"},
        {"m", "mute the cursor's voice"},
        {"s", "the cursor's voice alone; again: all"},
        {"l", "loop on and off"},
        {"h ? F1", "these keys"},
    };
    constexpr int left = 14, top = 5, width = 54, height = 17;
    DrawFrame(page, left, top, width, height, AttrFrame, AttrBase);
    PutText(page, left + 2, top, " Keys ", AttrTitle);
    int row = top + 1;
    for (const auto& line : Lines) {
        PutText(page, left + 3, row, line[0], AttrTitle);
        PutText(page, left + 17, row, line[1], AttrBase);
        ++row;
    }
    PutText(page, left + 3, top + height - 2, "Any key closes this page.", AttrBase);
}

}  // namespace player

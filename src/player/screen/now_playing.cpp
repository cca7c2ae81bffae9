#include "player/screen/now_playing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/cp437_glyphs.h"
#include "platform/vt/cp437.h"
#include "player/screen/page_draw.h"
#include "player/song/module_text.h"

namespace player {

namespace glyph = platform::glyph;

namespace {

constexpr int LabelColumn = 4, ValueColumn = 14;
constexpr int MeterTop = 10, MeterHeight = 4;  // rows 10 to 13, channel numbers on row 14
constexpr int MeterColumn = 4, MeterColumns = 74;
constexpr int BarColumn = 30, BarWidth = 46;
// More channels than any module format holds are a damaged figure: no meters for them.
constexpr int MaxChannels = 4096;

std::string Fit(std::string s, std::size_t width) {
    if (s.size() > width) s.resize(width);
    return s + std::string(width - s.size(), ' ');
}

std::string Number(int value, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*d", digits, std::max(0, value));
    return buf;
}

bool KnownLength(double seconds) { return std::isfinite(seconds) && seconds > 0; }

// Where the meter of channel c stands and how wide the meters are, for n channels; false
// for a channel beyond what the row holds (one column each, no gap, from 75 channels on).
bool MeterPlace(int n, int c, int& column, int& width) {
    if (n <= 0 || c >= MeterColumns) return false;
    int gap = n * 2 - 1 <= MeterColumns ? 1 : 0;
    width = gap ? std::clamp(MeterColumns / n - 1, 1, 8) : 1;
    int shown = std::min(n, MeterColumns);
    int total = shown * (width + gap) - gap;
    column = MeterColumn + (MeterColumns - total) / 2 + c * (width + gap);
    return true;
}

// Half-cell steps from the bottom: full blocks, then a lower half for an odd step. A muted
// channel's meter is shaded.
void DrawMeter(platform::Page& page, int column, int width, float level, bool muted) {
    level = std::isfinite(level) ? std::clamp(level, 0.0f, 1.0f) : 0.0f;
    int steps = muted ? 0 : static_cast<int>(std::sqrt(level) * MeterHeight * 2 + 0.5f);
    for (int r = 0; r < MeterHeight; ++r) {
        int row = MeterTop + MeterHeight - 1 - r;
        std::uint8_t attr = r >= MeterHeight - 1 ? 0x1C : r >= MeterHeight - 2 ? 0x1E : 0x1A;
        std::uint8_t ch = steps >= 2 * (r + 1) ? glyph::FullBlock : steps == 2 * r + 1 ? glyph::LowerHalfBlock : ' ';
        if (muted) ch = glyph::LightShade, attr = AttrFrame;
        FillCells(page, column, row, width, 1, ch, ch == ' ' ? AttrBase : attr);
    }
}

// The meters of the channels the pattern shows, each over its channel's cells, numbered
// below; without a pattern to follow, as many of the first channels as the row holds.
void DrawMeters(platform::Page& page, const SongFacts& facts, const SongPosition& p, const PatternText& pattern,
                const PlayStatus& status) {
    FillCells(page, 2, MeterTop, platform::PageColumns - 2, MeterHeight + 1, ' ', AttrBase);
    const int channels = std::clamp(facts.Channels, 0, MaxChannels);
    const int fit = ChannelsThatFit(pattern);
    auto level = [&](int c) {
        return c < static_cast<int>(p.Levels.size()) ? p.Levels[static_cast<std::size_t>(c)] : 0.0f;
    };
    auto muted = [&](int c) {
        return c < static_cast<int>(status.Muted.size()) && status.Muted[static_cast<std::size_t>(c)];
    };
    if (fit > 0) {
        const int first = pattern.First;
        const int width = std::clamp(pattern.CellWidth - 2, 1, 8);
        for (int slot = 0; slot < fit; ++slot) {
            const int c = first + slot;
            const int column = PatternCellAt(pattern, slot) + (pattern.CellWidth - width) / 2;
            DrawMeter(page, column, width, level(c), muted(c));
            PutText(page, column, MeterTop + MeterHeight, std::to_string(c + 1), AttrFrame);
        }
        return;
    }
    for (int c = 0; c < channels; ++c) {
        int column, width;
        if (!MeterPlace(channels, c, column, width)) break;
        DrawMeter(page, column, width, level(c), muted(c));
        PutText(page, column, MeterTop + MeterHeight, std::to_string((c + 1) % (width >= 2 ? 100 : 10)), AttrFrame);
    }
}

}  // namespace

void DrawNowPlayingFrame(platform::Page& page, const std::string& songName, const SongFacts& facts,
                         const ModuleTexts& texts, PlayView view) {
    FillCells(page, 1, 1, platform::PageColumns, platform::PageRows, ' ', AttrBase);
    // The shell's frames: a header box over rows 1 to 4 and the main box over rows 4 to 25.
    DrawFrame(page, 1, 1, 80, 4, AttrFrame, AttrBase);
    PutText(page, 3, 2, "TRAKBLASTER", AttrTitle);
    std::string name = songName.substr(0, 12);
    std::string now = "Now Playing " + name;
    PutText(page, 79 - static_cast<int>(now.size()), 2, now, AttrTitle);
    DrawFrame(page, 1, 4, 80, 22, AttrFrame, AttrBase);
    page.At(1, 4).Char = glyph::TeeRight;
    page.At(80, 4).Char = glyph::TeeLeft;

    PutText(page, LabelColumn, 5, "Song", AttrBase);
    PutText(page, ValueColumn, 5, name, AttrTitle);
    PutText(page, LabelColumn, 6, "Title", AttrBase);
    std::string title = SafeModuleText(facts.Title, 64);
    PutText(page, ValueColumn, 6, Fit(title.empty() ? "(none)" : title, 64), AttrTitle);
    PutText(page, LabelColumn, 7, "Format", AttrBase);
    int channels = std::clamp(facts.Channels, 0, MaxChannels);
    std::string format =
        SafeModuleText(facts.Format, 40) + ", " + std::to_string(channels) + (channels == 1 ? " channel" : " channels");
    PutText(page, ValueColumn, 7, Fit(format, 64), AttrTitle);
    PutText(page, LabelColumn, 8, "Order", AttrBase);
    PutText(page, 28, 8, "Pattern", AttrBase);
    PutText(page, 48, 8, "Row", AttrBase);
    PutText(page, LabelColumn, 9, "Time", AttrBase);
    if (view == PlayView::Names) DrawModuleTexts(page, texts);
    if (view == PlayView::Help) DrawTrakHelp(page);
}

bool DrawNowPlayingPosition(platform::Page& page, const SongFacts& facts, const SongPosition& p,
                            const PatternText& pattern, const PlayStatus& status) {
    const platform::Page before = page;
    PutText(page, ValueColumn, 8, Fit(Number(p.Order, 3) + "/" + Number(facts.Orders, 3), 13), AttrTitle);
    PutText(page, 36, 8, Fit(Number(p.Pattern, 3), 11), AttrTitle);
    PutText(page, 52, 8, Fit(Number(p.Row, 2) + "/" + Number(p.Rows, 2), 25), AttrTitle);
    const bool known = KnownLength(facts.TotalSeconds);
    // A length the library cannot tell: the time alone, and an empty bar.
    std::string time = ClockText(p.Seconds) + (known ? " / " + ClockText(facts.TotalSeconds) : "");
    PutText(page, ValueColumn, 9, Fit(time, 15), AttrTitle);
    double part = known && std::isfinite(p.Seconds) ? std::clamp(p.Seconds / facts.TotalSeconds, 0.0, 1.0) : 0;
    int filled = static_cast<int>(part * BarWidth + 0.5);
    FillCells(page, BarColumn, 9, BarWidth, 1, glyph::LightShade, AttrFrame);
    FillCells(page, BarColumn, 9, filled, 1, glyph::FullBlock, AttrTitle);

    if (status.View == PlayView::Main) {
        DrawMeters(page, facts, p, pattern, status);
        DrawPatternView(page, pattern, p.Row, status);
    }
    DrawPlayStatus(page, status);
    return std::memcmp(&before, &page, sizeof page) != 0;
}

NowPlayingScreen::NowPlayingScreen(const Song& song, std::string songName)
    : TheSong(song), SongName(std::move(songName)), Facts(song.Facts()), Texts(song.TextsOf()) {}

int NowPlayingScreen::ScrollMost() const { return ModuleTextsScrollMost(Texts); }

void NowPlayingScreen::Start(platform::Page& page) { DrawNowPlayingFrame(page, SongName, Facts, Texts, View); }

void NowPlayingScreen::Rename(std::string songName) {
    SongName = std::move(songName);
    Renamed = true;
}

bool NowPlayingScreen::Draw(platform::Page& page, const SongPosition& heard, const PlayStatus& status) {
    const bool redrawn = status.View != View || Renamed;
    Renamed = false;
    if (redrawn) {
        View = status.View;
        DrawNowPlayingFrame(page, SongName, Facts, Texts, View);
    }
    // A pattern is formatted when it begins to be heard, and again when the cursor leaves the
    // channels formatted.
    const int first = FirstChannelShown(Pattern, Pattern.First, status.Cursor);
    if (View == PlayView::Main && (heard.Pattern != Pattern.Pattern || first != Pattern.First))
        Pattern = TheSong.FormatPatternOf(heard.Pattern, first, PatternCellColumns);
    bool changed = View == PlayView::Names && DrawModuleTexts(page, Texts, status.NamesScroll);
    return DrawNowPlayingPosition(page, Facts, heard, Pattern, status) || changed || redrawn;
}

}  // namespace player

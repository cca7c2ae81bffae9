#include "player/screen/pattern_view.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/cp437_glyphs.h"
#include "player/screen/page_draw.h"

namespace player {

namespace {

namespace glyph = platform::glyph;

constexpr std::uint8_t RuleLeft = glyph::TeeRight, RuleRight = glyph::TeeLeft, RuleLine = glyph::Horizontal,
                       RuleDown = glyph::TeeDown, RuleSide = glyph::Vertical;
constexpr int NameColumns = 3, NameColumnWidth = 26;
constexpr int TextWidth = platform::PageColumns - 4;  // from column 3 to 78

// Runs draw and tells whether it changed a cell: a page is 4000 bytes, cheaper to compare
// than to send.
template <class Draw>
bool Changes(platform::Page& page, Draw draw) {
    const platform::Page before = page;
    draw();
    return std::memcmp(&before, &page, sizeof page) != 0;
}

void DrawRule(platform::Page& page, int row, const std::string& title) {
    page.At(1, row) = {RuleLeft, AttrFrame};
    FillCells(page, 2, row, platform::PageColumns - 2, 1, RuleLine, AttrFrame);
    page.At(platform::PageColumns, row) = {RuleRight, AttrFrame};
    if (!title.empty()) PutText(page, 3, row, " " + title + " ", AttrTitle);
}

// "+N more" at the right end of a rule.
void DrawMore(platform::Page& page, int row, std::size_t left) {
    if (left == 0) return;
    std::string more = " +" + std::to_string(left) + " more ";
    PutText(page, platform::PageColumns - 1 - static_cast<int>(more.size()), row, more, AttrTitle);
}

std::string Number(long value, int digits) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%0*ld", digits, std::max(0L, value));
    return buf;
}

std::string Hex(long value) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%02lX", std::max(0L, value));
    return buf;
}

std::uint8_t CellAttr(char highlight) {
    // Notes stand out; the rest of a cell in the page's colour.
    return highlight == 'n' || highlight == 'm' ? AttrTitle : AttrBase;
}

// Text that does not hold what its figures say is drawn as no pattern.
bool Whole(const PatternText& text) {
    const std::size_t cells =
        static_cast<std::size_t>(std::max(0, text.Rows)) * static_cast<std::size_t>(std::max(0, text.Shown));
    return text.Rows > 0 && text.Rows <= MaxPatternRows && text.Shown > 0 && text.First >= 0 &&
           text.Shown <= text.Channels - text.First && text.CellWidth >= 1 && text.CellWidth <= MaxCellWidth &&
           text.Cells.size() == cells && text.Highlights.size() == cells;
}

bool Muted(const PlayStatus& status, int channel) {
    return channel >= 0 && channel < static_cast<int>(status.Muted.size()) &&
           status.Muted[static_cast<std::size_t>(channel)];
}

// The rule's word for a channel: its number, and that it is muted; the cursor's stands out.
void DrawChannelLabel(platform::Page& page, int at, int width, int channel, const PlayStatus& status) {
    std::string label = std::to_string(channel + 1) + (Muted(status, channel) ? " MUTE" : "");
    const bool cursor = status.Channels > 0 && channel == status.Cursor;
    label = cursor ? " " + label + " " : label;
    label.resize(std::min(label.size(), static_cast<std::size_t>(std::max(1, width - (cursor ? 0 : 1)))));
    PutText(page, cursor ? at + 1 : at + 2, PatternRuleRow, label,
            cursor                   ? AttrHighlight
            : Muted(status, channel) ? AttrFrame
                                     : AttrTitle);
}

// One line of the names and message page: pieces at their columns, or a rule.
struct TextLine {
    struct Piece {
        int Column;
        std::string Text;
        std::uint8_t Attr;
    };
    std::vector<Piece> Pieces;
    bool Rule = false;
};

// A message line wrapped at blanks to the page's width; a word longer than a line is cut.
void Wrap(const std::string& line, std::vector<TextLine>& out) {
    std::size_t at = 0;
    do {
        std::size_t n = std::min(line.size() - at, static_cast<std::size_t>(TextWidth));
        if (at + n < line.size()) {
            std::size_t blank = line.rfind(' ', at + n);
            if (blank != std::string::npos && blank > at) n = blank - at + 1;
        }
        out.push_back({{{3, line.substr(at, n), AttrBase}}, false});
        at += n;
    } while (at < line.size());
}

std::vector<TextLine> TextLines(const ModuleTexts& texts) {
    std::vector<TextLine> lines;
    const std::size_t names = std::min(texts.Names.size(), MaxNames);
    const std::size_t rows = (names + NameColumns - 1) / NameColumns;
    if (names == 0) lines.push_back({{{3, "None.", AttrBase}}, false});
    for (std::size_t r = 0; r < rows; ++r) {
        TextLine line;
        for (std::size_t c = 0; c < NameColumns; ++c) {
            const std::size_t i = c * rows + r;
            if (i >= names) break;
            const int column = 3 + static_cast<int>(c) * NameColumnWidth;
            line.Pieces.push_back({column, Hex(static_cast<long>(i) + 1), AttrFrame});
            std::string name = texts.Names[i].substr(0, static_cast<std::size_t>(NameColumnWidth - 4));
            line.Pieces.push_back({column + 3, name, AttrTitle});
        }
        lines.push_back(std::move(line));
    }
    lines.push_back({{{3, " Message ", AttrTitle}}, true});
    if (texts.Message.empty()) lines.push_back({{{3, "The module holds no message of its own.", AttrBase}}, false});
    for (std::size_t i = 0; i < texts.Message.size() && i < MaxMessageLines; ++i) Wrap(texts.Message[i], lines);
    return lines;
}

}  // namespace

int ChannelsThatFit(const PatternText& text) {
    if (!Whole(text)) return 0;
    return std::clamp(PatternCellColumns / (text.CellWidth + 1), 0, text.Shown);
}

int FirstChannelShown(const PatternText& text, int first, int cursor) {
    const int fit = ChannelsThatFit(text);
    if (fit == 0) return 0;
    cursor = std::clamp(cursor, 0, text.Channels - 1);
    if (cursor < first) first = cursor;
    if (cursor >= first + fit) first = cursor - fit + 1;
    return std::clamp(first, 0, text.Channels - fit);
}

int PatternCellAt(const PatternText& text, int slot) { return PatternCellColumn + 1 + slot * (text.CellWidth + 1); }

bool DrawPatternView(platform::Page& page, const PatternText& text, int row, const PlayStatus& status) {
    return Changes(page, [&] {
        const int fit = ChannelsThatFit(text), first = text.First;
        DrawRule(page, PatternRuleRow, "");
        for (int slot = 0; slot < fit; ++slot) {
            int at = PatternCellAt(text, slot) - 1;
            page.At(at, PatternRuleRow) = {RuleDown, AttrFrame};
            DrawChannelLabel(page, at, text.CellWidth, first + slot, status);
        }
        if (fit > 0) {
            if (first > 0) PutText(page, 2, PatternRuleRow, "+" + std::to_string(first), AttrTitle);
            DrawMore(page, PatternRuleRow, static_cast<std::size_t>(text.Channels - first - fit));
        }

        const int digits = text.Rows > 100 ? 3 : 2;
        const int current = std::clamp(row, -1, MaxPatternRows);
        for (int y = PatternTop; y <= PatternBottom; ++y) {
            const bool now = y == PatternCurrentRow;
            const std::uint8_t base = now ? AttrHighlight : AttrBase, side = now ? AttrHighlight : AttrFrame;
            FillCells(page, 2, y, platform::PageColumns - 2, 1, ' ', base);
            int r = current + (y - PatternCurrentRow);
            if (fit == 0 || r < 0 || r >= text.Rows) continue;
            PutText(page, PatternNumberColumn, y, Number(r, digits), side);
            for (int slot = 0; slot < fit; ++slot) {
                int at = PatternCellAt(text, slot);
                page.At(at - 1, y) = {RuleSide, side};
                const std::size_t i =
                    static_cast<std::size_t>(r) * static_cast<std::size_t>(text.Shown) + static_cast<std::size_t>(slot);
                const std::string& cell = text.Cells[i];
                const std::string& light = text.Highlights[i];
                for (int k = 0; k < text.CellWidth && k < static_cast<int>(cell.size()); ++k) {
                    std::uint8_t attr =
                        now ? AttrHighlight : CellAttr(k < static_cast<int>(light.size()) ? light[k] : ' ');
                    page.At(at + k, y) = {static_cast<std::uint8_t>(cell[static_cast<std::size_t>(k)]), attr};
                }
            }
        }
    });
}

int ModuleTextsScrollMost(const ModuleTexts& texts) {
    return std::max(0, static_cast<int>(TextLines(texts).size()) - TextsRows);
}

bool DrawModuleTexts(platform::Page& page, const ModuleTexts& texts, int scroll) {
    return Changes(page, [&] {
        constexpr int bottom = 24;
        FillCells(page, 2, TextsTop + 1, platform::PageColumns - 2, bottom - TextsTop, ' ', AttrBase);
        DrawRule(page, TextsTop, texts.Instruments ? "Instruments" : "Samples");
        const std::vector<TextLine> lines = TextLines(texts);
        const int most = std::max(0, static_cast<int>(lines.size()) - TextsRows);
        scroll = std::clamp(scroll, 0, most);
        for (int k = 0; k < TextsRows && scroll + k < static_cast<int>(lines.size()); ++k) {
            const TextLine& line = lines[static_cast<std::size_t>(scroll + k)];
            const int row = TextsTop + 1 + k;
            if (line.Rule) DrawRule(page, row, "");
            for (const TextLine::Piece& p : line.Pieces) PutText(page, p.Column, row, p.Text, p.Attr);
        }
        // What lies above and below the page, on its rule.
        if (scroll > 0)
            PutText(page, 16, TextsTop, " " + glyph::Text({glyph::ArrowUp}) + std::to_string(scroll) + " ", AttrTitle);
        DrawMore(page, TextsTop, static_cast<std::size_t>(most - scroll));
    });
}

bool DrawTrakHelp(platform::Page& page) {
    struct KeyLine {
        std::string Keys;
        const char* Does;
    };
    static const KeyLine keys[] = {
        {"Esc", "End the song"},
        {"Space", "Pause, and go on"},
        {glyph::Text({glyph::ArrowLeft, ' ', glyph::ArrowRight}), "Seek 5 seconds back, on"},
        {"PgUp PgDn", "Seek 30 seconds back, on"},
        {"Home", "Back to the start"},
        {"+ -", "Volume up, down"},
        {"1 .. 9, 0", "Mute channel 1 .. 10, or bring it back"},
        {"< > , .", "Move the channel cursor"},
        {"m", "Mute the cursor's channel, or bring it back"},
        {"s", "Solo the cursor's channel; again: every channel back"},
        {"l", "Loop on or off: at its end the song starts again"},
        {"Tab", "The names and the message, or the pattern"},
        {glyph::Text({glyph::ArrowUp, ' ', glyph::ArrowDown}), "Scroll the names and the message"},
        {"h ? F1", "This page; any key takes it away"},
    };
    return Changes(page, [&] {
        FillCells(page, 2, TextsTop + 1, platform::PageColumns - 2, 24 - TextsTop, ' ', AttrBase);
        DrawRule(page, TextsTop, "Keys");
        int row = TextsTop + 1;
        for (const KeyLine& k : keys) {
            PutText(page, 4, row, k.Keys, AttrTitle);
            PutText(page, 17, row, k.Does, AttrBase);
            ++row;
        }
    });
}

bool DrawPlayStatus(platform::Page& page, const PlayStatus& status) {
    return Changes(page, [&] {
        constexpr int row = StatusRow;
        page.At(1, row) = {glyph::CornerBottomLeft, AttrFrame};
        FillCells(page, 2, row, platform::PageColumns - 2, 1, RuleLine, AttrFrame);
        page.At(platform::PageColumns, row) = {glyph::CornerBottomRight, AttrFrame};
        PutText(page, 4, row, " [ESC] to END ", AttrTitle);
        // The keys by name.
        int at = 19;
        struct Piece {
            std::string Text;
            std::uint8_t Attr;
        };
        const Piece keys[] = {
            {" Space ", AttrTitle}, {glyph::Text({glyph::ArrowLeft, glyph::ArrowRight}) + " PgUp PgDn", AttrTitle},
            {" Seek ", AttrBase},   {"+-", AttrTitle},
            {" Vol ", AttrBase},    {"Tab ", AttrTitle},
            {"h", AttrTitle},       {" Help ", AttrBase}};
        for (const Piece& k : keys) {
            PutText(page, at, row, k.Text, k.Attr);
            at += static_cast<int>(k.Text.size());
        }
        // The status from the right end: the position after a seek, the volume, PAUSED, LOOP.
        int end = platform::PageColumns - 1;
        auto right = [&](const std::string& text, std::uint8_t attr) {
            end -= static_cast<int>(text.size());
            PutText(page, end, row, text, attr);
        };
        if (status.SoughtTo) right(glyph::Text({glyph::ArrowRight}) + ClockText(*status.SoughtTo) + " ", AttrTitle);
        right(glyph::Text({glyph::Notes}) + std::to_string(std::clamp(status.VolumePercent, 0, 100)) + "% ", AttrTitle);
        if (status.Paused) {
            right(" ", AttrTitle);
            right("PAUSED", AttrHighlight);
        }
        if (status.Looping) {
            right(" ", AttrTitle);
            right("LOOP", AttrHighlight);
        }
        right(" ", AttrTitle);
    });
}

}  // namespace player

#include "player/screen/pattern_view.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/cp437_glyphs.h"
#include "player/screen/page_draw.h"

namespace player {

namespace {

namespace glyph = platform::glyph;

constexpr std::uint8_t RuleLeft = glyph::TeeRight, RuleRight = glyph::TeeLeft, RuleLine = glyph::Horizontal,
                       RuleDown = glyph::TeeDown, RuleSide = glyph::Vertical;
constexpr int NameColumns = 3, NameColumnWidth = 26;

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

std::uint8_t CellAttr(char highlight) {
    // Notes stand out; the rest of a cell in the page's colour.
    return highlight == 'n' || highlight == 'm' ? AttrTitle : AttrBase;
}

}  // namespace

int PatternCellAt(const PatternText& text, int channel) {
    return PatternCellColumn + 1 + channel * (text.CellWidth + 1);
}

bool DrawPatternView(platform::Page& page, const PatternText& text, int row) {
    return Changes(page, [&] {
        // Text that does not hold what its figures say is drawn as no pattern.
        const std::size_t cells = static_cast<std::size_t>(std::max(0, text.Rows)) * static_cast<std::size_t>(std::max(0, text.Shown));
        const bool whole = text.Rows > 0 && text.Shown > 0 && text.Shown <= text.Channels &&
                           text.CellWidth >= 1 && text.CellWidth <= MaxCellWidth && text.Cells.size() == cells &&
                           text.Highlights.size() == cells;
        const int shown = whole ? text.Shown : 0;
        DrawRule(page, PatternRuleRow, "");
        for (int c = 0; c < shown; ++c) {
            int at = PatternCellAt(text, c) - 1;
            if (at > platform::PageColumns - 1) break;
            page.At(at, PatternRuleRow) = {RuleDown, AttrFrame};
            PutText(page, at + 2, PatternRuleRow, std::to_string(c + 1), AttrTitle);
        }
        if (whole) DrawMore(page, PatternRuleRow, static_cast<std::size_t>(text.Channels - text.Shown));

        const int digits = text.Rows > 100 ? 3 : 2;
        const int current = std::clamp(row, -1, MaxPatternRows);
        for (int y = PatternTop; y <= PatternBottom; ++y) {
            const bool now = y == PatternCurrentRow;
            const std::uint8_t base = now ? AttrHighlight : AttrBase, side = now ? AttrHighlight : AttrFrame;
            FillCells(page, 2, y, platform::PageColumns - 2, 1, ' ', base);
            int r = current + (y - PatternCurrentRow);
            if (!whole || r < 0 || r >= text.Rows) continue;
            PutText(page, PatternNumberColumn, y, Number(r, digits), side);
            for (int c = 0; c < shown; ++c) {
                int at = PatternCellAt(text, c);
                if (at + text.CellWidth - 1 > platform::PageColumns - 1) break;
                page.At(at - 1, y) = {RuleSide, side};
                const std::size_t i = static_cast<std::size_t>(r) * static_cast<std::size_t>(shown) + static_cast<std::size_t>(c);
                const std::string& cell = text.Cells[i];
                const std::string& light = text.Highlights[i];
                for (int k = 0; k < text.CellWidth && k < static_cast<int>(cell.size()); ++k) {
                    std::uint8_t attr = now ? AttrHighlight : CellAttr(k < static_cast<int>(light.size()) ? light[k] : ' ');
                    page.At(at + k, y) = {static_cast<std::uint8_t>(cell[static_cast<std::size_t>(k)]), attr};
                }
            }
        }
    });
}

bool DrawModuleTexts(platform::Page& page, const ModuleTexts& texts) {
    return Changes(page, [&] {
        constexpr int bottom = 24;
        FillCells(page, 2, TextsTop + 1, platform::PageColumns - 2, bottom - TextsTop, ' ', AttrBase);
        // Rows below the names' rule: names, then the message's rule and the message.
        const int room = bottom - TextsTop - 1;
        const int nameRows = static_cast<int>((texts.Names.size() + NameColumns - 1) / NameColumns);
        const int messageRows = texts.Message.empty() ? 1 : static_cast<int>(texts.Message.size());
        const int namesShown = std::clamp(nameRows, 1, std::max(room - messageRows, room / 2));

        DrawRule(page, TextsTop, texts.Instruments ? "Instruments" : "Samples");
        const std::size_t fit = static_cast<std::size_t>(namesShown * NameColumns);
        const int digits = texts.Names.size() > 99 ? 3 : 2;
        if (texts.Names.empty()) PutText(page, 3, TextsTop + 1, "None.", AttrBase);
        for (std::size_t i = 0; i < texts.Names.size() && i < fit; ++i) {
            int column = 3 + static_cast<int>(i) / namesShown * NameColumnWidth;
            int row = TextsTop + 1 + static_cast<int>(i) % namesShown;
            PutText(page, column, row, Number(static_cast<long>(i) + 1, digits), AttrFrame);
            std::string name = texts.Names[i].substr(0, static_cast<std::size_t>(NameColumnWidth - digits - 2));
            PutText(page, column + digits + 1, row, name, AttrTitle);
        }
        DrawMore(page, TextsTop, texts.Names.size() > fit ? texts.Names.size() - fit : 0);

        const int rule = TextsTop + 1 + namesShown;
        DrawRule(page, rule, "Message");
        if (texts.Message.empty()) PutText(page, 3, rule + 1, "The module holds no message of its own.", AttrBase);
        const std::size_t lines = static_cast<std::size_t>(std::max(0, bottom - rule));
        for (std::size_t i = 0; i < texts.Message.size() && i < lines; ++i)
            PutText(page, 3, rule + 1 + static_cast<int>(i), texts.Message[i].substr(0, platform::PageColumns - 4), AttrBase);
        DrawMore(page, rule, texts.Message.size() > lines ? texts.Message.size() - lines : 0);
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
        struct Piece { std::string Text; std::uint8_t Attr; };
        const Piece keys[] = {{" Space ", AttrTitle}, {glyph::Text({glyph::ArrowLeft, glyph::ArrowRight}) + " PgUp PgDn", AttrTitle}, {" Seek ", AttrBase},
                              {"+-", AttrTitle},      {" Vol ", AttrBase},             {"Tab ", AttrTitle}};
        for (const Piece& k : keys) {
            PutText(page, at, row, k.Text, k.Attr);
            at += static_cast<int>(k.Text.size());
        }
        // The status from the right end: the position after a seek, the volume, PAUSED.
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
        right(" ", AttrTitle);
    });
}

}  // namespace player

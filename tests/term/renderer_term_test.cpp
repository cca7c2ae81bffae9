// The renderer's frames read back through a terminal emulator: whatever pages follow one
// another, the emulator ends up showing each page cell for cell, in its colours, with the
// cursor where the page has it; nothing is sent for a page already shown; a region frame
// touches nothing outside its rectangle; Invalidate repaints whatever the terminal lost.
#include <gtest/gtest.h>

#include <vterm.h>

#include <cstdlib>
#include <random>
#include <string>

#include "platform/tty/terminfo.h"
#include "platform/vt/colours.h"
#include "platform/vt/cp437.h"
#include "platform/vt/renderer.h"

namespace term {
namespace {

using platform::Cell;
using platform::Page;
using vt::CursorState;
using vt::Region;
using vt::Renderer;

class Emulator {
public:
    Emulator(int rows, int cols) : rows_(rows), cols_(cols) {
        vt_ = vterm_new(rows, cols);
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        callbacks_.settermprop = &Emulator::TermProp;
        vterm_screen_set_callbacks(screen_, &callbacks_, this);
        vterm_screen_enable_altscreen(screen_, 1);
        vterm_screen_reset(screen_, 1);
    }
    ~Emulator() { vterm_free(vt_); }
    void Feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

    // The first cell (1-based) that differs from the page, as text; empty when all agree.
    std::string Differs(const Page& page, vt::ColourDepth depth, const Region& region = Region()) const {
        for (int row = region.Top; row <= region.Bottom; ++row)
            for (int column = region.Left; column <= region.Right; ++column) {
                std::string fault = CellFault(page.At(column, row), column, row, depth);
                if (!fault.empty()) return fault;
            }
        return "";
    }

    std::string CellFault(Cell want, int column, int row, vt::ColourDepth depth) const {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
        const vt::CellLook look = vt::LookOf(want.Attr, depth);
        const char32_t glyph = look.Invisible ? U' ' : vt::Cp437Glyph(want.Char);
        const char32_t got = cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
        const std::string where = "column " + std::to_string(column) + " row " + std::to_string(row);
        if (got != glyph) return where + ": glyph " + std::to_string(got) + " for " + std::to_string(glyph);
        if (!SameColour(cell.fg, look.Foreground, true) || !SameColour(cell.bg, look.Background, false))
            return where + ": colours of attribute " + std::to_string(want.Attr);
        if ((cell.attrs.bold != 0) != look.Bold || (cell.attrs.underline != 0) != look.Underline ||
            (cell.attrs.reverse != 0) != look.Reverse)
            return where + ": attributes of " + std::to_string(want.Attr);
        return "";
    }

    VTermPos Cursor() const {
        VTermPos pos{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
        return pos;
    }
    bool CursorVisible() const { return cursorVisible_; }

private:
    static bool SameColour(VTermColor c, int want, bool fg) {
        if (want < 0) return fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c);
        return VTERM_COLOR_IS_INDEXED(&c) && !(fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) &&
               c.indexed.idx == want;
    }
    static int TermProp(VTermProp prop, VTermValue* value, void* user) {
        if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<Emulator*>(user)->cursorVisible_ = value->boolean != 0;
        return 1;
    }

    int rows_, cols_;
    VTerm* vt_;
    VTermScreen* screen_;
    VTermScreenCallbacks callbacks_{};
    bool cursorVisible_ = true;
};

const vt::TermCaps& Xterm256() {
    static vt::TermCaps caps;
    static bool loaded = [] {
        setenv("TERM", "xterm-256color", 1);
        return posix::LoadTermCaps(-1, caps);
    }();
    EXPECT_TRUE(loaded);
    return caps;
}

// Box lines, letters, blanks and the control-range glyphs, in few attributes, so that
// runs of one look and changes of look both occur.
Cell RandomCell(std::mt19937& rng) {
    static const std::uint8_t chars[] = {' ', ' ', 'A', 'z', '0', 0xC4, 0xB3, 0xDA, 0xD9, 0x18, 0x11, 0xDB, 0};
    static const std::uint8_t attrs[] = {0x13, 0x17, 0x1E, 0x70, 0x07, 0x00, 0x4F, 0x8F};
    return {chars[rng() % sizeof chars], attrs[rng() % sizeof attrs]};
}

void Fill(Page& page, Cell cell) {
    for (Cell& c : page.Cells) c = cell;
}

TEST(RendererTerm, EveryFrameLeavesTheEmulatorShowingThePage) {
    const vt::TermCaps& caps = Xterm256();
    ASSERT_EQ(caps.Depth, vt::ColourDepth::Palette);
    for (auto [rows, cols] : {std::pair{25, 80}, std::pair{30, 100}}) {
        Emulator emu(rows, cols);
        Renderer r(caps);
        r.Resize(rows, cols);
        std::mt19937 rng(7 + rows);
        Page page;
        for (Cell& c : page.Cells) c = RandomCell(rng);
        for (int frame = 0; frame < 300; ++frame) {
            // A few runs of changes per frame, some a cell or two apart.
            const int runs = static_cast<int>(rng() % 6);
            for (int k = 0; k < runs; ++k) {
                const int row = 1 + static_cast<int>(rng() % 25), column = 1 + static_cast<int>(rng() % 80);
                const int length = 1 + static_cast<int>(rng() % 12);
                for (int c = column; c < column + length && c <= 80; c += 1 + static_cast<int>(rng() % 3))
                    page.At(c, row) = RandomCell(rng);
            }
            if (frame % 50 == 0) page.At(80, 25) = RandomCell(rng);
            CursorState cursor{1 + static_cast<int>(rng() % 80), 1 + static_cast<int>(rng() % 25), rng() % 4 == 0};
            std::string out;
            r.Frame(page, cursor, Region(), out);
            emu.Feed(out);
            ASSERT_EQ(emu.Differs(page, caps.Depth), "") << "frame " << frame << " of " << rows << "x" << cols;
            ASSERT_EQ(emu.CursorVisible(), cursor.Visible) << "frame " << frame;
            if (cursor.Visible) {
                ASSERT_EQ(emu.Cursor().row, cursor.Row - 1) << "frame " << frame;
                ASSERT_EQ(emu.Cursor().col, cursor.Column - 1) << "frame " << frame;
            }
            out.clear();
            r.Frame(page, cursor, Region(), out);
            ASSERT_EQ(out, "") << "frame " << frame << " sent again";
        }
    }
}

TEST(RendererTerm, OneChangedCellCostsOneMoveAndItsGlyph) {
    const vt::TermCaps& caps = Xterm256();
    Renderer r(caps);
    Page page;
    Fill(page, {' ', 0x13});
    std::string out;
    r.Frame(page, {}, Region(), out);
    out.clear();
    page.At(40, 12).Char = 'X';
    r.Frame(page, {}, Region(), out);
    EXPECT_EQ(out, "\x1b[12;40HX");
}

TEST(RendererTerm, ARegionFrameLeavesTheRestAsItWas) {
    const vt::TermCaps& caps = Xterm256();
    Emulator emu(25, 80);
    emu.Feed("\x1b[2J\x1b[5;5Hsomeone else's screen");
    Renderer r(caps);
    r.UseAlternateScreen(false);
    Page page;
    Fill(page, {'#', 0x4F});
    const Region box{20, 8, 60, 14};
    std::string out;
    r.Frame(page, {}, box, out);
    emu.Feed(out);
    EXPECT_EQ(emu.Differs(page, caps.Depth, box), "");
    Page theirs;
    Fill(theirs, {' ', 0x07});
    const std::string text = "someone else's screen";
    for (std::size_t i = 0; i < text.size(); ++i)
        theirs.At(5 + static_cast<int>(i), 5).Char = static_cast<std::uint8_t>(text[i]);
    EXPECT_EQ(emu.Differs(theirs, caps.Depth, Region{1, 1, 80, 7}), "");
    EXPECT_EQ(emu.Differs(theirs, caps.Depth, Region{1, 15, 80, 25}), "");
    // Past the page's edges a region is cut to it; one with nothing inside draws nothing.
    page.At(10, 22) = {0, 0x00};  // what a renderer that took unknown cells for zeros would skip
    out.clear();
    r.Frame(page, {}, Region{-5, 20, 200, 40}, out);
    emu.Feed(out);
    EXPECT_EQ(emu.Differs(page, caps.Depth, Region{1, 20, 80, 25}), "");
    out.clear();
    r.Frame(page, {}, Region{50, 5, 40, 5}, out);
    EXPECT_EQ(out, "");
}

// What a child leaves behind: another screen, a scroll region, insert mode, the line-drawing
// set, colours. After Invalidate the next frame shows the page whole again.
TEST(RendererTerm, InvalidateRepaintsWhatAChildLeftBehind) {
    const vt::TermCaps& caps = Xterm256();
    Emulator emu(25, 80);
    Renderer r(caps);
    Page page;
    std::mt19937 rng(3);
    for (Cell& c : page.Cells) c = RandomCell(rng);
    std::string out;
    r.Frame(page, {}, Region(), out);
    emu.Feed(out);
    ASSERT_EQ(emu.Differs(page, caps.Depth), "");
    emu.Feed("\x1b[?1049l\x1b[31;44m\x1b[2J\x1b[5;20r\x1b[?6h\x1b[4h\x1b(0qqqq\x1b[?1049h\x1b[Hleft behind");
    out.clear();
    r.Frame(page, {}, Region(), out);
    EXPECT_EQ(out, "") << "nothing changed in the page";
    r.Invalidate();
    out.clear();
    r.Frame(page, {}, Region(), out);
    emu.Feed(out);
    EXPECT_EQ(emu.Differs(page, caps.Depth), "");
    // And the modes are the renderer's again: changes land where they belong.
    for (int column = 10; column < 70; column += 7) page.At(column, 22) = {'q', 0x1E};
    out.clear();
    r.Frame(page, {}, Region(), out);
    emu.Feed(out);
    EXPECT_EQ(emu.Differs(page, caps.Depth), "");
}

TEST(RendererTerm, ASmallTerminalShowsTheNoteAndTheWholePageOnceLargeAgain) {
    const vt::TermCaps& caps = Xterm256();
    Emulator emu(25, 80);
    Renderer r(caps);
    Page page;
    Fill(page, {'x', 0x13});
    std::string out;
    r.Resize(20, 60);
    r.Frame(page, {}, Region(), out);
    EXPECT_NE(out.find("QUIRNET needs 80 x 25"), std::string::npos);
    EXPECT_EQ(out.find("xxx"), std::string::npos);
    out.clear();
    r.Resize(25, 80);
    r.Frame(page, {}, Region(), out);
    emu.Feed(out);
    EXPECT_EQ(emu.Differs(page, caps.Depth), "");
}

}  // namespace
}  // namespace term

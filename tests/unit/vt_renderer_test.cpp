// The renderer with no terminal at all: the note shown on a terminal smaller than the page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vt/renderer.h"

namespace {

std::string Move(const std::string&, int row, int column) {
    return "<" + std::to_string(row) + "," + std::to_string(column) + ">";
}

vt::TermCaps Caps() {
    vt::TermCaps caps;
    caps.Cup = "cup";
    caps.Clear = "<clear>";
    caps.WithParameters = Move;
    return caps;
}

using Note = std::vector<std::string>;

TEST(SizeNote, TheLongestWordingThatFitsWhole) {
    const struct {
        int columns, rows;
        Note note;
    } cases[] = {
        {79, 25, {"QUIRNET needs 80 x 25"}},
        {21, 1, {"QUIRNET needs 80 x 25"}},
        {20, 5, {"QUIRNET needs", "80 x 25"}},
        {13, 2, {"QUIRNET needs", "80 x 25"}},
        {20, 1, {"80 x 25"}},
        {12, 3, {"QUIRNET", "needs", "80 x 25"}},
        {12, 2, {"80 x 25"}},
        {7, 1, {"80 x 25"}},
        {6, 9, {"80x25"}},
        {5, 1, {"80x25"}},
        {4, 4, {}},
        {1, 1, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(vt::SizeNote(c.columns, c.rows), c.note) << c.columns << " x " << c.rows;
}

// A program's own wordings first (a player names its song), the longest that fits; the
// shell's when none does.
TEST(SizeNote, AProgramsOwnWordingsComeFirst) {
    const std::vector<Note> own = {{"SONG.MOD is playing. Esc ends it.", "The page needs 80 x 25."},
                                   {"SONG.MOD plays.", "Esc ends it."}};
    EXPECT_EQ(vt::SizeNote(60, 20, own), own[0]);
    EXPECT_EQ(vt::SizeNote(33, 2, own), own[0]);
    EXPECT_EQ(vt::SizeNote(32, 2, own), own[1]);
    EXPECT_EQ(vt::SizeNote(60, 1, own), Note{"QUIRNET needs 80 x 25"});
    EXPECT_EQ(vt::SizeNote(14, 5, own), (Note{"QUIRNET needs", "80 x 25"}));
    EXPECT_EQ(vt::SizeNote(60, 20, {}), Note{"QUIRNET needs 80 x 25"});
}

TEST(SizeNote, AFrameOnASmallTerminalShowsItRowByRow) {
    const vt::TermCaps caps = Caps();
    vt::Renderer renderer(caps);
    renderer.Resize(5, 20);
    platform::Page page{};
    std::string out;
    renderer.Frame(page, vt::CursorState{}, vt::Region(), out);
    EXPECT_NE(out.find("<clear><0,0>QUIRNET needs<1,0>80 x 25"), std::string::npos) << out;
    // Nothing more while nothing changed; the page once the terminal is large again.
    std::string again;
    renderer.Frame(page, vt::CursorState{}, vt::Region(), again);
    EXPECT_EQ(again.find("QUIRNET"), std::string::npos) << again;
    renderer.Resize(25, 80);
    page.At(3, 2) = {'Q', 0x07};
    std::string large;
    renderer.Frame(page, vt::CursorState{}, vt::Region(), large);
    EXPECT_NE(large.find("<1,0>  Q"), std::string::npos) << large;
    EXPECT_EQ(large.find("80 x 25"), std::string::npos) << large;
}

}  // namespace

// trak.exe's texts from a module of any bytes: the names, the message and the pattern cells
// as read through libopenmpt, and the page drawn from them. Whatever the module holds, every
// text stays within its bounds and free of control bytes, every cell is as wide as its
// pattern says, and the page keeps its frame.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <libopenmpt/libopenmpt.h>

#include "player/screen/now_playing.h"
#include "player/screen/pattern_view.h"
#include "player/song/module_text.h"

namespace {

using namespace player;

void Fail(const char* what, const std::string& text) {
    std::fprintf(stderr, "fuzz_module_text: %s: \"%s\"\n", what, text.c_str());
    std::abort();
}

void CheckSafe(const std::string& s, std::size_t bound, const char* what) {
    if (s.size() > bound) Fail(what, s);
    for (char c : s) {
        auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) Fail(what, s);
    }
}

void CheckTexts(const ModuleTexts& t) {
    if (t.Names.size() > MaxNames) Fail("too many names", "");
    for (const std::string& n : t.Names) CheckSafe(n, MaxNameLength, "name");
    if (t.Message.size() > MaxMessageLines) Fail("too many message lines", "");
    for (const std::string& l : t.Message) CheckSafe(l, MaxMessageLineLength, "message line");
}

// Above the bottom line only the page's own glyphs, none of the control range but the
// arrows the page draws itself (the help page's keys, the names page's scroll mark on its
// rule); the main box's sides and corners where they belong.
void CheckPage(const platform::Page& page, PlayView view = PlayView::Main) {
    for (int r = 1; r < StatusRow; ++r)
        for (int c = 1; c <= platform::PageColumns; ++c) {
            const std::uint8_t ch = page.At(c, r).Char;
            const bool arrow = ch >= 24 && ch <= 27 && (view == PlayView::Help || r == TextsTop);
            if ((ch < 0x20 && !arrow) || ch == 0x7F) Fail("control byte on the page", std::to_string(r));
        }
    for (int r = 5; r < StatusRow; ++r) {
        std::uint8_t left = page.At(1, r).Char, right = page.At(platform::PageColumns, r).Char;
        if ((left != 179 && left != 195) || (right != 179 && right != 180)) Fail("frame broken", std::to_string(r));
    }
    if (page.At(1, StatusRow).Char != 192 || page.At(platform::PageColumns, StatusRow).Char != 217) Fail("corner", "");
}

std::string Taken(const char* s) {
    std::string out = s ? s : "";
    if (s) openmpt_free_string(s);
    return out;
}

void FuzzModule(const std::uint8_t* data, std::size_t size, std::uint8_t mode) {
    // Sub-songs and samples are not needed for texts, and make a load slow.
    openmpt_module_initial_ctl ctls[] = {
        {"load.skip_samples", "1"}, {"load.skip_plugins", "1"}, {"load.skip_subsongs_init", "1"}, {nullptr, nullptr}};
    openmpt_module* mod = openmpt_module_create_from_memory2(
        data, size, openmpt_log_func_silent, nullptr, openmpt_error_func_ignore, nullptr, nullptr, nullptr, ctls);
    if (!mod) return;
    ModuleTexts texts = ReadModuleTexts(mod);
    CheckTexts(texts);
    SongFacts facts;
    facts.Title = Taken(openmpt_module_get_metadata(mod, "title"));
    facts.Format = Taken(openmpt_module_get_metadata(mod, "type_long"));
    facts.Channels = openmpt_module_get_num_channels(mod);
    facts.Orders = openmpt_module_get_num_orders(mod);
    facts.TotalSeconds = mode & 2 ? 0 : 100;
    platform::Page page{};
    const int patterns = std::min(openmpt_module_get_num_patterns(mod), 4);
    for (int p = -1; p <= patterns; ++p) {
        PatternText text = FormatPattern(mod, p, mode >> 2, PatternCellColumns);
        if (text.Rows > MaxPatternRows || text.First < 0 || text.Shown > text.Channels - text.First)
            Fail("pattern figures", std::to_string(p));
        if (text.Shown * (text.CellWidth + 1) > PatternCellColumns)
            Fail("cells wider than the view", std::to_string(p));
        for (const std::string& cell : text.Cells) {
            if (static_cast<int>(cell.size()) != text.CellWidth) Fail("cell width", cell);
            CheckSafe(cell, MaxCellWidth, "cell");
        }
        SongPosition at;
        at.Pattern = p;
        at.Rows = text.Rows;
        for (int row : {-1, 0, text.Rows / 2, text.Rows - 1, text.Rows + 3}) {
            at.Row = row;
            // Every view, the channel cursor anywhere (past the end too), some channels muted.
            for (PlayView view : {PlayView::Main, PlayView::Names, PlayView::Help}) {
                PlayStatus status;
                status.View = view;
                status.Channels = std::max(0, facts.Channels);
                status.Cursor = row < 0 ? status.Channels + 2 : row;
                status.Muted.assign(static_cast<std::size_t>(std::min(status.Channels, 4096)), false);
                for (std::size_t c = 0; c < status.Muted.size(); c += 3) status.Muted[c] = true;
                status.NamesScroll = row;
                DrawNowPlayingFrame(page, "SONG.MOD", facts, texts, view);
                DrawNowPlayingPosition(page, facts, at, text, status);
                if (view == PlayView::Names) DrawModuleTexts(page, texts, row);
                CheckPage(page, view);
            }
        }
    }
    openmpt_module_destroy(mod);
}

// Text as a module hands it over: names split at NUL, the same bytes as a message.
void FuzzText(const std::uint8_t* data, std::size_t size, std::uint8_t mode) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::size_t bound = mode >> 1;
    CheckSafe(SafeModuleText(text, bound), bound, "safe text");
    ModuleTexts texts;
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t end = std::min(text.find('\0', at), text.size());
        texts.Names.push_back(SafeModuleText(text.substr(at, end - at), MaxNameLength));
        at = end + 1;
    }
    for (const std::string& n : texts.Names) CheckSafe(n, MaxNameLength, "name");
    texts.Message = MessageLines(text);
    CheckTexts(ModuleTexts{false, {}, texts.Message});
    platform::Page page{};
    SongFacts facts;
    facts.Title = text;
    facts.Format = text;
    PlayStatus status;
    status.View = PlayView::Names;
    DrawNowPlayingFrame(page, "SONG.MOD", facts, texts, PlayView::Names);
    DrawNowPlayingPosition(page, facts, SongPosition{}, PatternText{}, status);
    for (int scroll : {0, 1, ModuleTextsScrollMost(texts), 1 << 30}) {
        DrawModuleTexts(page, texts, scroll);
        CheckPage(page, PlayView::Names);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte: even, the rest is a module; odd, the rest is text (and a length bound).
    if (data[0] & 1)
        FuzzText(data + 1, size - 1, data[0]);
    else
        FuzzModule(data + 1, size - 1, data[0]);
    return 0;
}

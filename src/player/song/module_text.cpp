#include "player/song/module_text.h"

#include <algorithm>

#include <libopenmpt/libopenmpt.h>

#include "platform/vt/cp437.h"

namespace player {

namespace {

// A string the library returns, taken over and freed; empty for none.
std::string Taken(const char* s) {
    std::string out = s ? s : "";
    if (s) openmpt_free_string(s);
    return out;
}

// A code page 437 character takes at most 3 bytes of UTF-8; more input is never shown.
constexpr std::size_t Utf8Per437 = 3;
// A MOD cell as the library writes it: note, sample, the volume column and its blank at
// VolumeColumnAt, effect.
constexpr int ModCellWidth = 13;
constexpr std::size_t VolumeColumnAt = 7;
constexpr int VolumeColumnWidth = 3;
// A message is read no further than this: it bounds the work of splitting it.
constexpr std::size_t MaxMessageBytes = MaxMessageLines * (MaxMessageLineLength + 2) * Utf8Per437;

}  // namespace

std::string SafeModuleText(const std::string& utf8, std::size_t maxLength) {
    std::string out = vt::Cp437FromUtf8(utf8.substr(0, maxLength * Utf8Per437));
    if (out.size() > maxLength) out.resize(maxLength);
    for (char& c : out) {
        auto b = static_cast<unsigned char>(c);
        // Bytes below 32 are glyphs on the page, but from a module they are controls.
        if (b < 0x20 || b == 0x7F) c = ' ';
    }
    return out;
}

PatternText FormatPattern(openmpt_module* mod, int pattern, int firstChannel, int columns) {
    PatternText t;
    if (!mod) return t;
    t.Pattern = pattern;
    int patterns = openmpt_module_get_num_patterns(mod);
    if (pattern < 0 || pattern >= patterns) return t;
    t.Rows = std::clamp(openmpt_module_get_pattern_num_rows(mod, pattern), 0, MaxPatternRows);
    t.Channels = std::max(0, openmpt_module_get_num_channels(mod));
    if (t.Rows == 0 || t.Channels == 0) return t;
    // The library writes every cell of a format at one width; the first one tells it.
    std::size_t natural = Taken(openmpt_module_format_pattern_row_channel(mod, pattern, 0, 0, 0, 0)).size();
    const int full = std::clamp(static_cast<int>(natural), 1, MaxCellWidth);
    // A MOD never fills the volume column ("C-5 01 .. A0F"): its cells go without it.
    const bool noVolume = Taken(openmpt_module_get_metadata(mod, "type")) == "mod" && full == ModCellWidth;
    t.CellWidth = noVolume ? full - VolumeColumnWidth : full;
    t.Shown = std::clamp(columns / (t.CellWidth + 1), 0, t.Channels);
    t.First = std::clamp(firstChannel, 0, t.Channels - t.Shown);
    const std::size_t width = static_cast<std::size_t>(full);
    t.Cells.reserve(static_cast<std::size_t>(t.Rows * t.Shown));
    t.Highlights.reserve(t.Cells.capacity());
    for (int r = 0; r < t.Rows; ++r)
        for (int c = 0; c < t.Shown; ++c) {
            std::string cell = Taken(openmpt_module_format_pattern_row_channel(mod, pattern, r, t.First + c, width, 1));
            std::string light =
                Taken(openmpt_module_highlight_pattern_row_channel(mod, pattern, r, t.First + c, width, 1));
            cell.resize(width, ' ');
            light.resize(width, ' ');
            if (noVolume) {
                cell.erase(VolumeColumnAt, static_cast<std::size_t>(VolumeColumnWidth));
                light.erase(VolumeColumnAt, static_cast<std::size_t>(VolumeColumnWidth));
            }
            for (char& ch : cell)
                if (ch < 0x20 || ch > 0x7E) ch = ' ';
            t.Cells.push_back(std::move(cell));
            t.Highlights.push_back(std::move(light));
        }
    return t;
}

std::vector<std::string> MessageLines(const std::string& utf8) {
    std::vector<std::string> lines;
    std::string text = utf8.substr(0, MaxMessageBytes);
    std::size_t at = 0;
    while (at <= text.size() && lines.size() < MaxMessageLines) {
        std::size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(SafeModuleText(text.substr(at, end - at), MaxMessageLineLength));
        if (end == text.size()) break;
        // CR LF is one line end.
        at = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    auto blank = [](const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; };
    while (!lines.empty() && blank(lines.back())) lines.pop_back();
    return lines;
}

ModuleTexts ReadModuleTexts(openmpt_module* mod) {
    ModuleTexts t;
    if (!mod) return t;
    int instruments = openmpt_module_get_num_instruments(mod);
    t.Instruments = instruments > 0;
    int count = t.Instruments ? instruments : openmpt_module_get_num_samples(mod);
    count = std::clamp(count, 0, static_cast<int>(MaxNames));
    for (int i = 0; i < count; ++i) {
        std::string name =
            Taken(t.Instruments ? openmpt_module_get_instrument_name(mod, i) : openmpt_module_get_sample_name(mod, i));
        t.Names.push_back(SafeModuleText(name, MaxNameLength));
    }
    auto blank = [](const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; };
    while (!t.Names.empty() && blank(t.Names.back())) t.Names.pop_back();
    t.Message = MessageLines(Taken(openmpt_module_get_metadata(mod, "message_raw")));
    return t;
}

}  // namespace player

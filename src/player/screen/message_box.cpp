#include "player/screen/message_box.h"

#include <algorithm>
#include <vector>

#include "player/screen/page_draw.h"

namespace player {

namespace {

constexpr int TextWidth = 56;
constexpr int MaxLines = 14;

std::vector<std::string> Wrapped(const std::string& text, std::size_t width) {
    std::vector<std::string> lines;
    std::string line, word;
    auto flushWord = [&] {
        while (word.size() > width) {  // a word longer than a line is cut
            if (!line.empty()) lines.push_back(line), line.clear();
            lines.push_back(word.substr(0, width));
            word.erase(0, width);
        }
        if (word.empty()) return;
        if (!line.empty() && line.size() + 1 + word.size() > width) lines.push_back(line), line.clear();
        line += (line.empty() ? "" : " ") + word;
        word.clear();
    };
    for (char c : text) {
        if (c == ' ' || c == '\n') {
            flushWord();
            if (c == '\n') lines.push_back(line), line.clear();
        } else {
            word += c;
        }
    }
    flushWord();
    if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace

BoxArea DrawMessageBox(platform::Page& page, const std::string& songName, const std::string& text,
                       const std::string& ending) {
    std::vector<std::string> lines = Wrapped(text, TextWidth);
    if (lines.size() > MaxLines) lines.resize(MaxLines);
    BoxArea box;
    box.Width = TextWidth + 4;
    box.Height = static_cast<int>(lines.size()) + 5;
    box.Column = (platform::PageColumns - box.Width) / 2 + 1;
    box.Row = (platform::PageRows - box.Height) / 2 + 1;
    DrawFrame(page, box.Column, box.Row, box.Width, box.Height, AttrFrame, AttrBase);
    std::string title = " " + songName.substr(0, TextWidth - 2) + " ";
    PutText(page, box.Column + (box.Width - static_cast<int>(title.size())) / 2, box.Row, title, AttrTitle);
    for (std::size_t i = 0; i < lines.size(); ++i)
        PutText(page, box.Column + 2, box.Row + 1 + static_cast<int>(i), lines[i], AttrTitle);
    if (ending.empty()) return box;
    std::string prompt = " " + ending + " ";
    PutText(page, box.Column + (box.Width - static_cast<int>(prompt.size())) / 2, box.Row + box.Height - 2, prompt,
            AttrHighlight);
    return box;
}

BoxOver PutBoxOver(platform::Page& page, bool ownPage, const std::string& songName, const std::string& text,
                   const std::string& ending) {
    BoxOver box;
    box.Under = page;
    if (ownPage) FillCells(page, 1, 1, platform::PageColumns, platform::PageRows, ' ', AttrBase);
    box.Area = DrawMessageBox(page, songName, text, ending);
    return box;
}

void TakeBoxAway(platform::Page& page, const BoxOver& box) { page = box.Under; }

}  // namespace player

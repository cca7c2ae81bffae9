// The box in which the player shows a failure: the song's DOS name as its title, the
// reason in plain words, and a line asking for a key. Drawn over whatever the page holds.
#pragma once

#include <string>

#include "platform/platform.h"

namespace player {

struct BoxArea {
    int Column = 1, Row = 1, Width = 0, Height = 0;
};

// The text is wrapped at blanks to the box's width. ending says what the key does:
// "Press a key to go on." or "Press a key."; empty for a note that asks for none.
BoxArea DrawMessageBox(platform::Page& page, const std::string& songName, const std::string& text,
                       const std::string& ending);

// A box put over the page, with what the page held before, to be given back.
struct BoxOver {
    BoxArea Area;
    platform::Page Under{};
};
// On a page of the player's own the box stands alone: the page is cleared around it.
BoxOver PutBoxOver(platform::Page& page, bool ownPage, const std::string& songName, const std::string& text,
                   const std::string& ending);
// The page under the box, whole again.
void TakeBoxAway(platform::Page& page, const BoxOver& box);

}  // namespace player

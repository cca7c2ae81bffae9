// Names from a command line or a disk as a message shows them: a control byte in a name
// (an Esc that would set the window title or clear the screen) is written out as \xNN,
// on standard error as in a box.
#pragma once

#include <string>
#include <string_view>

namespace dosname {

// The text with every C0 control byte, DEL, every C1 control (U+0080 to U+009F, which
// some terminals take as ESC and a letter) and every byte that is no part of a valid UTF-8
// character written as \xNN (lower-case hex); the rest, UTF-8 included, as it is.
std::string ShownText(std::string_view text);

}  // namespace dosname

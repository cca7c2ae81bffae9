// A program that owns the terminal as a player does, through tty and its screen and keys:
// a box drawn over whatever the terminal shows, the keys it reads written into the box,
// and "ESC" there as soon as an Esc byte arrives. A lone Esc ends it.
#include <cstdio>

#include "platform/platform.h"
#include "platform/posix/tty.h"
#include "platform/posix/tty_keys.h"
#include "platform/posix/tty_screen.h"

namespace {

void Put(platform::Page& page, int column, int row, const char* text) {
    for (; *text != '\0'; ++text, ++column) page.At(column, row) = {static_cast<std::uint8_t>(*text), 0x4F};
}

}  // namespace

int main() {
    if (!posix::tty::Open()) return 1;
    static posix::TtyScreen display;
    if (!display.Start(false)) return 1;
    posix::TtyKeys keys;
    posix::tty::RawMode(true);
    posix::tty::EndOnInterrupt();

    static platform::Page page;
    const vt::Region box{20, 8, 60, 12};
    for (int row = box.Top; row <= box.Bottom; ++row)
        for (int column = box.Left; column <= box.Right; ++column) page.At(column, row) = {' ', 0x4F};
    Put(page, 22, 9, "PROBE");
    for (;;) {
        display.Draw(page, vt::CursorState{}, box);
        if (keys.TakeEscArrived()) Put(page, 22, 10, "ESC");
        if (!keys.WaitForKey(20)) continue;
        const std::uint8_t key = keys.ReadKey();
        char text[16];
        std::snprintf(text, sizeof text, "key %3u", key);
        Put(page, 22, 11, text);
        if (key == 27) break;
    }
    display.Draw(page, vt::CursorState{}, box);
    return 0;
}

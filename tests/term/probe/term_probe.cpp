// A program that owns the terminal as a player does, through tty and its screen and keys:
// a box drawn over whatever the terminal shows, the keys it reads written into the box,
// and "ESC" there as soon as an Esc byte arrives. A lone Esc ends it.
//
// With "service" or "hand-over": once the first key has come and the input has been
// quiet a while, everything waiting is taken at once (Service, then every key; or
// TakeAllKeys) and shown in the box, as a count and the last key, or as the PC key bytes.
#include <time.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "platform/tty/tty.h"
#include "platform/tty/tty_keys.h"
#include "platform/tty/tty_screen.h"

namespace {

void Put(platform::Page& page, int column, int row, const char* text) {
    for (; *text != '\0'; ++text, ++column) page.At(column, row) = {static_cast<std::uint8_t>(*text), 0x4F};
}

// Waits for the first key, then for the input to go quiet.
void AfterTheBurst(posix::TtyKeys& keys) {
    while (!keys.WaitForKey(1000)) {}
    struct timespec quiet {
        0, 300 * 1000000L
    };
    nanosleep(&quiet, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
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
    display.Draw(page, vt::CursorState{}, box);
    if (mode == "service") {
        AfterTheBurst(keys);
        keys.Service();
        int count = 0, last = -1;
        while (keys.KeyWaiting()) {
            last = keys.ReadKey();
            ++count;
        }
        char text[32];
        std::snprintf(text, sizeof text, "took %d last %d", count, last);
        Put(page, 22, 10, text);
    } else if (mode == "hand-over") {
        AfterTheBurst(keys);
        std::string text = "keys";
        for (char c : keys.TakeAllKeys()) {
            char hex[4];
            std::snprintf(hex, sizeof hex, " %02x", static_cast<unsigned char>(c));
            text += hex;
        }
        Put(page, 22, 10, text.c_str());
        Put(page, 22, 11, keys.KeyWaiting() ? "left" : "none left");
    }
    if (!mode.empty()) {
        keys.DiscardKeys();  // before the box tells the test to send its Esc
        display.Draw(page, vt::CursorState{}, box);
        while (keys.ReadKey() != 27) {}
        return 0;
    }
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

// The Linux console's screen kept through its screen device, here a regular file standing in
// for /dev/vcsaN: read at the start, written back at the end, found only for a console.
#include "platform/tty/console_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "tool_run.h"

using namespace toolrun;

TEST(ConsoleScreen, TheDeviceOfAConsoleOnly) {
    const struct {
        const char* Terminal;
        std::string Device;
    } rows[] = {
        {"/dev/tty3", "/dev/vcsa3"}, {"/dev/tty63", "/dev/vcsa63"},
        {"/dev/tty0", ""},           {"/dev/tty", ""},
        {"/dev/pts/3", ""},          {"/dev/ttyS0", ""},
        {"/dev/ttyUSB1", ""},        {"", ""},
        {"/dev/tty1x", ""},
    };
    for (const auto& r : rows) EXPECT_EQ(posix::console::ScreenDevicePath(r.Terminal), r.Device) << r.Terminal;
    EXPECT_EQ(posix::console::ScreenDevicePath("/dev/tty2", "/tmp/x"), "/tmp/x/vcsa2");
}

TEST(ConsoleScreen, CellsAndCursorComeBackAsTheyWere) {
    TempDir dir;
    const std::string device = posix::console::ScreenDevicePath("/dev/tty2", dir.Path);
    EXPECT_FALSE(posix::console::Save(device)) << "no such device";
    EXPECT_FALSE(posix::console::Saved());
    posix::console::Restore();  // nothing saved: nothing written
    EXPECT_FALSE(Exists(device));

    WriteFile(device, std::string("\x03\x02\x01\x02", 4));  // too short for 3 x 2 cells
    EXPECT_FALSE(posix::console::Save(device));
    // 3 rows of 2 columns, the cursor at column 1 of row 2 (from 0), six cells.
    const std::string screen = std::string("\x03\x02\x01\x02", 4) +
                               "a\x07"
                               "b\x1f"
                               "c\x4e"
                               "d\x07"
                               "e\x07"
                               "f\x70";
    WriteFile(device, screen);
    ASSERT_TRUE(posix::console::Save(device));
    EXPECT_TRUE(posix::console::Saved());
    WriteFile(device, std::string(screen.size(), '\0'));  // the program's own screen
    posix::console::Restore();
    EXPECT_EQ(ReadFile(device), screen);
    posix::console::Restore();  // again at a second way out
    EXPECT_EQ(ReadFile(device), screen);
}

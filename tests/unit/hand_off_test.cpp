// Both ends of what the shell hands a program through its environment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <sys/mman.h>
#include <unistd.h>

#include "handoff/hand_off.h"

using namespace std::string_literals;

TEST(HandOff, NamesGoOutAndComeBackAsTheyWere) {
    EXPECT_TRUE(handoff::NameEntries("/music", {}).empty());
    auto entries = handoff::NameEntries("/music/adlib", {{"RAINSO~1.MUS", "Rain Song.mus"}, {"SONG.ROL", "song.rol"}});
    ASSERT_EQ(entries, (std::vector<std::string>{"QUIRNET_FOLDER=/music/adlib",
                                                 "QUIRNET_NAMES=RAINSO~1.MUS/Rain Song.mus/SONG.ROL/song.rol"}));
    handoff::Names names = handoff::ParseNames(entries[1].substr(entries[1].find('=') + 1));
    EXPECT_EQ(names, (handoff::Names{{"RAINSO~1.MUS", "Rain Song.mus"}, {"SONG.ROL", "song.rol"}}));
    EXPECT_EQ(handoff::HandedDown(names, "rainso~1.mus"), "Rain Song.mus");
    EXPECT_EQ(handoff::HandedDown(names, "Rain Song.mus"), "") << "a host name is no handed-down name";
    // Damaged lists keep only whole pairs.
    EXPECT_EQ(handoff::ParseNames("A.ROL//B.ROL/b.rol/C.ROL"), (handoff::Names{{"B.ROL", "b.rol"}}));
}

TEST(HandOff, KnowsItsOwnEntriesOnly) {
    for (const char* own : {"QUIRNET_FOLDER=/x", "QUIRNET_NAMES=", "QUIRNET_KEYS=1B", "QUIRNET_PAGE=00"})
        EXPECT_TRUE(handoff::IsHandOffEntry(own)) << own;
    for (const char* other : {"QUIRNET_FOLDERS=/x", "QUIRNET_KEYS", "QUIRNET_DRIVE_C=/c", "XQUIRNET_KEYS=1B", ""})
        EXPECT_FALSE(handoff::IsHandOffEntry(other)) << other;
}

TEST(HandOff, KeysTravelInHexAndComeBackWhole) {
    struct Row {
        std::string Keys, Entry, Back;
    };
    std::string fifteen;
    for (int i = 0; i < 15; ++i) fifteen += "61";
    const Row rows[] = {
        {"", "", ""},
        {"\r\x1b", "QUIRNET_KEYS=0D1B", "\r\x1b"},
        {"\0H"s + "q\xff", "QUIRNET_KEYS=004871FF", "\0Hq\xff"s},  // Up, then two plain bytes
        {"x\0"s, "QUIRNET_KEYS=78", "x"},                          // a 0 without its scan code
        {std::string(16, 'a'), "QUIRNET_KEYS=" + fifteen, std::string(15, 'a')},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Entry);
        const std::string entry = handoff::KeysEntry(row.Keys);
        EXPECT_EQ(entry, row.Entry);
        std::string back = "left over";
        EXPECT_TRUE(handoff::DecodeKeys(entry.empty() ? "" : entry.substr(13), back));
        EXPECT_EQ(back, row.Back);
    }
    // Fifteen extended keys, the queue's whole: all of them go, a sixteenth does not.
    std::string extended;
    for (int i = 0; i < 16; ++i) extended += "\0P"s;
    std::string back;
    ASSERT_TRUE(handoff::DecodeKeys(handoff::KeysEntry(extended).substr(13), back));
    EXPECT_EQ(back, extended.substr(0, 30));
}

TEST(HandOff, DamagedKeysAreRefused) {
    const char* damaged[] = {
        "1",                                 // half a byte
        "1G",                                // not hex
        "1B 0D",                             // a blank
        "00",                                // a 0 without its scan code
        "0D00",                              //   at the end
        "61616161616161616161616161616161",  // sixteen keys
        "+1B",
    };
    for (const char* value : damaged) {
        std::string keys = "left over";
        EXPECT_FALSE(handoff::DecodeKeys(value, keys)) << value;
        EXPECT_EQ(keys, "") << value;
    }
    std::string keys;
    EXPECT_TRUE(handoff::DecodeKeys("1b0d", keys)) << "either case of hex";
    EXPECT_EQ(keys, "\x1b\r");
}

// An entry too long is refused before a byte of it is read: here no byte of it can be read
// at all, and a decoder that looked would fault.
TEST(HandOff, KeysTooLongAreRefusedUnread) {
    const std::size_t length = 100000;
    void* unreadable = mmap(nullptr, length, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(unreadable, MAP_FAILED);
    std::string_view value(static_cast<const char*>(unreadable), length);
    EXPECT_EXIT(
        {
            std::string keys = "left over";
            bool decoded = handoff::DecodeKeys(value, keys);
            _exit(!decoded && keys.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // The longest entry the shell writes still comes through: fifteen extended keys.
    std::string longest, back;
    for (int i = 0; i < 15; ++i) longest += "0050";
    EXPECT_TRUE(handoff::DecodeKeys(longest, back));
    EXPECT_EQ(back.size(), 30u);
    munmap(unreadable, length);
}

TEST(HandOff, KeysAreReadFromTheEnvironmentAndDropped) {
    ASSERT_EQ(setenv("QUIRNET_KEYS", "1B", 1), 0);
    EXPECT_EQ(handoff::ReceivedKeys(), "\x1b");
    ASSERT_EQ(setenv("QUIRNET_KEYS", "zz", 1), 0);
    EXPECT_EQ(handoff::ReceivedKeys(), "");
    handoff::DropKeys();
    EXPECT_EQ(std::getenv("QUIRNET_KEYS"), nullptr);
    EXPECT_EQ(handoff::ReceivedKeys(), "");
}

namespace {

// Every byte value in both halves of a cell, somewhere on the page.
platform::Page EveryByte() {
    platform::Page page{};
    for (std::size_t i = 0; i < std::size(page.Cells); ++i)
        page.Cells[i] = platform::Cell{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i % 256)};
    return page;
}

bool SamePage(const platform::Page& a, const platform::Page& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

TEST(HandOff, PageTravelsInHexAndComesBackWhole) {
    const platform::Page page = EveryByte();
    const std::string entry = handoff::PageEntry(page);
    ASSERT_EQ(entry.rfind("QUIRNET_PAGE=", 0), 0u);
    const std::string value = entry.substr(13);
    ASSERT_EQ(value.size(), 8000u);
    // Row by row, character before attribute: the second cell is (1, 254).
    EXPECT_EQ(value.substr(0, 8), "00FF01FE");
    EXPECT_EQ(value.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    platform::Page back{};
    ASSERT_TRUE(handoff::DecodePage(value, back));
    EXPECT_TRUE(SamePage(back, page));
}

TEST(HandOff, DamagedPagesAreRefusedAndChangeNothing) {
    const std::string good = handoff::PageEntry(EveryByte()).substr(13);
    std::string notHex = good, blank = good, sign = good, nul = good;
    notHex[4321] = 'G';
    blank[7999] = ' ';
    sign[0] = '+';
    nul[100] = '\0';
    const std::string damaged[] = {
        "",  good.substr(0, 7999),      good.substr(0, 7998), good + "00", good + good, notHex, blank, sign,
        nul, std::string(1000000, '0'),
    };
    for (const std::string& value : damaged) {
        SCOPED_TRACE(value.size());
        platform::Page page{};
        page.At(1, 1) = platform::Cell{'K', 0x1E};
        EXPECT_FALSE(handoff::DecodePage(value, page));
        EXPECT_EQ(page.At(1, 1).Char, 'K') << "a refused page leaves the page as it was";
        EXPECT_EQ(page.At(2, 1).Char, 0);
    }
    platform::Page page{};
    EXPECT_TRUE(handoff::DecodePage(std::string(8000, 'f'), page)) << "either case of hex";
    EXPECT_EQ(page.At(80, 25).Attr, 0xFF);
}

TEST(HandOff, PageIsReadFromTheEnvironmentAndDropped) {
    platform::Page page{};
    ASSERT_EQ(setenv("QUIRNET_PAGE", handoff::PageEntry(EveryByte()).substr(13).c_str(), 1), 0);
    ASSERT_TRUE(handoff::ReceivedPage(page));
    EXPECT_TRUE(SamePage(page, EveryByte()));
    ASSERT_EQ(setenv("QUIRNET_PAGE", "00", 1), 0);
    EXPECT_FALSE(handoff::ReceivedPage(page));
    handoff::DropPage();
    EXPECT_EQ(std::getenv("QUIRNET_PAGE"), nullptr);
    EXPECT_FALSE(handoff::ReceivedPage(page));
}

// The keyboard in a real terminal: a key sequence split over a slow link is still one key
// as long as its parts come within the Esc delay (100 ms, or ESCDELAY milliseconds), a lone
// Esc acts once that time is up, and type-ahead is held as the PC's 15-key buffer held it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pty_harness.h"
#include "shell_checks.h"
#include "shell_session.h"
#include "song_drive.h"

namespace term {
namespace {

StartOptions TwoSongs(const ShellSandbox& box, const char* escDelay) {
    const std::string adlib = box.DriveC() + "/adlib";
    std::filesystem::create_directory(adlib);
    WriteBytes(adlib + "/one.rol", "1");
    WriteBytes(adlib + "/two.rol", "22");
    StartOptions o = box.Options();
    if (escDelay != nullptr)
        o.env.emplace_back("ESCDELAY", escDelay);
    else
        o.unsetEnv.push_back("ESCDELAY");
    return o;
}

struct SplitCase {
    const char* name;
    const char* escDelay;  // nullptr: not set
    int gapMs;             // between Esc and the rest of Down's sequence
    bool oneKey;           // Down; else a lone Esc that ends the shell
};

const SplitCase SplitCases[] = {
    {"Gap20", nullptr, 20, true},         {"Gap60", nullptr, 60, true},
    {"Gap150", nullptr, 150, false},      {"Gap150EscDelay400", "400", 150, true},
    {"Gap60EscDelay10", "10", 60, false}, {"Gap60EscDelayNotANumber", "soon", 60, true},
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class SplitKey : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitKey, IsOneKeyWithinTheEscDelay) {
    const SplitCase& c = GetParam();
    ShellSandbox box;
    PtyTerminal t(TwoSongs(box, c.escDelay));
    ASSERT_TRUE(WaitForStatusHeadings(t) && WaitForSelected(t, 1)) << t.Dump();
    t.Send("\x1b");
    std::this_thread::sleep_for(Millis{c.gapMs});
    t.Send("[B");
    if (c.oneKey) {
        EXPECT_TRUE(WaitForSelected(t, 2)) << t.Dump();
        EXPECT_FALSE(t.Exit()) << t.Dump();
        t.Send("\x1b");
    }
    auto end = t.WaitExit();
    EXPECT_TRUE(end && end->IsExit(0)) << t.Dump();
}

INSTANTIATE_TEST_SUITE_P(Keys, SplitKey, ::testing::ValuesIn(SplitCases),
                         [](const ::testing::TestParamInfo<SplitCase>& p) { return std::string(p.param.name); });

// Esc alone ends the shell once the delay is up, not before and not much after.
TEST(KeysTerm, ALoneEscActsOnceTheDelayIsUp) {
    for (int delay : {100, 600}) {
        ShellSandbox box;
        const std::string value = std::to_string(delay);
        PtyTerminal t(TwoSongs(box, delay == 100 ? nullptr : value.c_str()));
        ASSERT_TRUE(WaitForStatusHeadings(t) && WaitForSelected(t, 1)) << t.Dump();
        const auto sent = Clock::now();
        t.Send("\x1b");
        ASSERT_TRUE(t.WaitUntil([&] { return !t.AltScreen(); }, Millis{5000})) << t.Dump();
        const auto took = std::chrono::duration_cast<Millis>(Clock::now() - sent).count();
        EXPECT_GE(took, delay - 10) << "delay " << delay;
        EXPECT_LT(took, delay + 1500) << "delay " << delay;
        auto end = t.WaitExit();
        EXPECT_TRUE(end && end->IsExit(0)) << t.Dump();
    }
}

// 60 letters that match no entry each beep (200 ms); only 15 wait, so Esc typed once the
// beeping has begun ends the shell after about 15 beeps, not 60.
TEST(KeysTerm, TypeAheadHoldsFifteenKeys) {
    ShellSandbox box;
    PtyTerminal t(TwoSongs(box, nullptr));
    ASSERT_TRUE(WaitForStatusHeadings(t) && WaitForSelected(t, 1)) << t.Dump();
    const std::size_t ringsBefore = std::count(t.Transcript().begin(), t.Transcript().end(), '\a');
    const auto sent = Clock::now();
    t.Send(std::string(60, 'q'));
    ASSERT_TRUE(t.WaitUntil(
        [&] {
            return static_cast<std::size_t>(std::count(t.Transcript().begin(), t.Transcript().end(), '\a')) >=
                   ringsBefore + 3;
        },
        Millis{5000}))
        << t.Dump();
    t.Send("\x1b");
    auto end = t.WaitExit(Millis{15000});
    const auto took = std::chrono::duration_cast<Millis>(Clock::now() - sent).count();
    ASSERT_TRUE(end && end->IsExit(0)) << t.Dump();
    const std::size_t rings = std::count(t.Transcript().begin(), t.Transcript().end(), '\a') - ringsBefore;
    EXPECT_GE(rings, 14u);
    EXPECT_LE(rings, 16u);
    EXPECT_LT(took, 5000) << "the shell took " << took << " ms";
}

// Keys typed with Enter, before the program starts, wait for the program as in the PC's one
// keyboard buffer: a player that stands in here notes what it was handed. Keys typed while
// a program runs were that program's. Neither reaches the shell afterwards.
TEST(KeysTerm, KeysTypedAfterEnterGoToTheProgramAndNeverBackToTheShell) {
    ShellSandbox box;
    const std::string trak = box.DriveC() + "/trakblas";
    const std::string log = box.DriveC() + "/handed-keys.txt";
    ASSERT_TRUE(std::filesystem::create_directory(trak));
    ASSERT_TRUE(WriteScript(trak + "/trak.exe", "printf '%s\\n' \"${QUIRNET_KEYS-none}\" >> '" + log + "'\nsleep 1\n"));
    ASSERT_TRUE(WriteBytes(trak + "/one.mod", "1"));
    ASSERT_TRUE(WriteBytes(trak + "/two.mod", "22"));
    Session s(box.Options());
    PtyTerminal& t = s.T();
    ASSERT_TRUE(WaitForStatusHeadings(t) && WaitForSelected(t, 1)) << t.Dump();
    auto lines = [&] {
        std::vector<std::string> out;
        std::istringstream in(ReadFile(log));
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    };

    t.Send("\r\x1b");
    ASSERT_TRUE(t.WaitUntil([&] { return lines().size() == 1; }, Millis{5000})) << t.Dump();
    EXPECT_EQ(lines()[0], "1B") << "the Esc typed with Enter";
    ASSERT_TRUE(WaitNoChildren(s.Shell(), Millis{5000}));
    t.Pump(Millis{300});  // more than the Esc delay: a held Esc would have ended the shell
    ASSERT_FALSE(t.Exit()) << t.Dump();
    t.Send("\x1b[B");  // Down
    ASSERT_TRUE(WaitForSelected(t, 2)) << t.Dump();

    t.Send("\r");
    ASSERT_TRUE(t.WaitUntil([&] { return lines().size() == 2; }, Millis{5000})) << t.Dump();
    EXPECT_EQ(lines()[1], "none");
    t.Send("\x1b");  // while the program runs, which never reads it
    ASSERT_TRUE(WaitNoChildren(s.Shell(), Millis{5000}));
    t.Pump(Millis{300});
    ASSERT_FALSE(t.Exit()) << t.Dump();
    t.Send("\x1b[A");  // Up
    EXPECT_TRUE(WaitForSelected(t, 1)) << t.Dump();
    s.EndWithEsc();
}

}  // namespace
}  // namespace term

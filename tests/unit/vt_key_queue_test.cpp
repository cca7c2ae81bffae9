// The key queue between the terminal and its reader: the backlog taken in as the reader
// reads, Esc and Ctrl-C never lost behind typed-ahead keys, and the keys that wait handed
// on to the next program as PC key bytes and taken in by it ahead of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keys.h"
#include "platform/vt/key_queue.h"

namespace {

using vt::KeyDecoder;
using vt::KeyQueue;
namespace scan = platform::scan;

constexpr int Delay = 100;

void Type(KeyQueue& q, const std::string& bytes, long long at = 0) { q.Arrived(bytes.data(), bytes.size(), at); }

// What a reader that takes every key each time it wakes gets in one wake at `at`.
std::string TakeWaiting(KeyQueue& q, bool service, long long at) {
    std::string keys;
    for (;;) {
        q.Decode(service);
        q.ExpireIfQuiet(at);
        if (!q.KeyReady()) return keys;
        while (q.KeyReady()) keys.push_back(static_cast<char>(q.TakeKey()));
    }
}

TEST(KeyQueue, EscAfterAThousandTypedAheadKeysIsSeenInTheFirstWake) {
    const std::string ahead(1000, 'a');
    for (const bool service : {false, true}) {
        KeyQueue q(Delay);
        Type(q, ahead + "\x1b");
        const std::string keys = TakeWaiting(q, service, Delay);
        ASSERT_FALSE(keys.empty());
        EXPECT_EQ(keys.back(), '\x1b') << (service ? "serviced" : "read");
        // Serviced, the buffer keeps its 15 keys and the Esc past them; read, the
        // backlog is taken in key by key.
        EXPECT_EQ(keys.size(), service ? KeyDecoder::Capacity + 1 : ahead.size() + 1);
    }
}

TEST(KeyQueue, AFullBufferStillTakesEscAndCtrlC) {
    KeyQueue q(Delay);
    Type(q, std::string(40, 'b') + "\x03" + "\x1b");
    q.Decode(true);
    EXPECT_TRUE(q.TakeBreak()) << "Ctrl-C is out of band";
    q.ExpireIfQuiet(Delay);
    std::string keys;
    while (q.KeyReady()) keys.push_back(static_cast<char>(q.TakeKey()));
    EXPECT_EQ(keys, std::string(KeyDecoder::Capacity, 'b') + "\x1b");
    EXPECT_TRUE(q.TakeEscArrived());
    EXPECT_FALSE(q.TakeEscArrived());
}

TEST(KeyQueue, ALoneEscWaitsForTheQuietTime) {
    KeyQueue q(Delay);
    Type(q, "\x1b", 1000);
    q.Decode(false);
    EXPECT_EQ(q.MsUntilSettled(1000), Delay);
    q.ExpireIfQuiet(1000 + Delay - 1);
    EXPECT_FALSE(q.KeyReady());
    q.ExpireIfQuiet(1000 + Delay);
    ASSERT_TRUE(q.KeyReady());
    EXPECT_EQ(q.TakeKey(), 27);
    EXPECT_EQ(q.MsUntilSettled(2000), -1);
}

// Decoded keys, the backlog behind them and an Esc still waiting for its quiet time all
// come out, in order, as PC key bytes; the reader never sees them afterwards.
TEST(KeyQueue, TakeAllKeysHandsOnEverythingThatWaits) {
    KeyQueue q(Delay);
    std::string typed = "x\x1b[B";
    std::string want = std::string("x") + '\0' + static_cast<char>(scan::Down);
    for (int i = 0; i < 30; ++i) {
        typed += static_cast<char>('a' + i % 26);
        want += static_cast<char>('a' + i % 26);
    }
    typed += "\x1b[1;5A\r\x1b";
    want += std::string(1, '\0') + static_cast<char>(scan::CtrlUp) + "\r\x1b";
    Type(q, typed);
    q.Decode(false);  // the buffer full, the rest in the backlog
    EXPECT_EQ(q.TakeAllKeys(), want);
    q.Decode(false);
    q.ExpireIfQuiet(10 * Delay);
    EXPECT_FALSE(q.KeyReady());
    EXPECT_EQ(q.TakeAllKeys(), "");
}

TEST(KeyQueue, AKeyHalfReadIsHandedOnWhole) {
    KeyQueue q(Delay);
    Type(q, "\x1b[5~");
    q.Decode(false);
    ASSERT_EQ(q.TakeKey(), 0);
    q.HandIn("h");
    EXPECT_EQ(q.TakeAllKeys(), std::string(1, static_cast<char>(scan::PgUp)) + "h");
}

TEST(KeyQueue, KeysHandedInComeBeforeTheTerminals) {
    KeyQueue q(Delay);
    Type(q, "t");
    q.HandIn(std::string("\0H", 2) + "q\x1b");
    EXPECT_TRUE(q.TakeEscArrived());
    q.Decode(false);
    std::vector<int> keys;
    while (q.KeyReady()) keys.push_back(q.TakeKey());
    EXPECT_EQ(keys, (std::vector<int>{0, scan::Up, 'q', 27, 't'}));

    // A key half read when keys are handed in is finished first.
    KeyQueue half(Delay);
    Type(half, "\x1b[6~");
    half.Decode(false);
    ASSERT_EQ(half.TakeKey(), 0);
    half.HandIn("h");
    EXPECT_EQ(half.TakeKey(), scan::PgDn);
    EXPECT_EQ(half.TakeKey(), 'h');
}

TEST(KeyQueue, HandedInKeysAreBoundedAndWhole) {
    KeyQueue q(Delay);
    std::string many;
    for (int i = 0; i < 20; ++i) many += std::string("\0P", 2);
    q.HandIn(many);
    q.HandIn("z");  // no room left
    std::string got;
    while (q.KeyReady()) got.push_back(static_cast<char>(q.TakeKey()));
    EXPECT_EQ(got, many.substr(0, 2 * KeyDecoder::Capacity));

    KeyQueue cut(Delay);
    cut.HandIn(std::string("a\0", 2));  // a 0 without its scan code
    EXPECT_EQ(cut.TakeKey(), 'a');
    EXPECT_FALSE(cut.KeyReady());
}

// What one program hands on, the next reads as it was typed.
TEST(KeyQueue, HandedOnKeysReadTheSameInTheNextProgram) {
    KeyQueue shell(Delay);
    Type(shell,
         "\x1b[1;3D"
         "b\x1bOP\x1b[6;5~");
    const std::string handed = shell.TakeAllKeys();
    KeyQueue player(Delay);
    player.HandIn(handed);
    std::vector<int> keys;
    while (player.KeyReady()) keys.push_back(player.TakeKey());
    EXPECT_EQ(keys, (std::vector<int>{0, scan::AltLeft, 'b', 0, scan::F1, 0, scan::CtrlPgDn}));
}

TEST(KeyQueue, DiscardDropsEverything) {
    KeyQueue q(Delay);
    q.HandIn("h");
    Type(q, "abc\x1b");
    q.Decode(false);
    q.Discard();
    q.ExpireIfQuiet(10 * Delay);
    EXPECT_FALSE(q.KeyReady());
    EXPECT_EQ(q.TakeAllKeys(), "");
}

}  // namespace

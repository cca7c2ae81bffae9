// A Ctrl-C typed together with Enter belongs with the keys typed ahead of what the Enter
// starts (a player), as the other keys do; anywhere else it is the reader's break at once.
#include "platform/vt/key_queue.h"

#include <gtest/gtest.h>

#include <string>

namespace {

void Arrive(vt::KeyQueue& q, const std::string& bytes) { q.Arrived(bytes.data(), bytes.size(), 0); }

}  // namespace

TEST(HeldBreak, BehindAnEnterItGoesWithTheKeysTypedAhead) {
    const struct {
        const char* Name;
        std::string Bytes;
    } together[] = {{"Enter and Ctrl-C in one read", "\r\x03"},
                    {"with a key between", "\rq\x03"},
                    {"a line feed's Enter", "\n\x03"}};
    for (const auto& c : together) {
        SCOPED_TRACE(c.Name);
        vt::KeyQueue q;
        Arrive(q, c.Bytes);
        q.Decode(false);
        EXPECT_FALSE(q.TakeBreak()) << "not the shell's break";
        EXPECT_EQ(q.TakeKey(), 13);
        EXPECT_FALSE(q.TakeBreak());
        const std::string ahead = q.TakeAllKeys();
        ASSERT_FALSE(ahead.empty());
        EXPECT_EQ(ahead.back(), '\x03') << "handed over with the keys";
        EXPECT_FALSE(q.TakeBreak());
        // The queue it is handed to breaks at once.
        vt::KeyQueue player;
        player.HandIn(ahead);
        EXPECT_TRUE(player.TakeBreak());
        while (player.KeyReady()) EXPECT_NE(player.TakeKey(), 3) << "never a key";
    }
    // Just after the Enter was taken, before anything acted on it.
    vt::KeyQueue q;
    Arrive(q, "\r");
    q.Decode(false);
    EXPECT_EQ(q.TakeKey(), 13);
    Arrive(q, "\x03");
    EXPECT_FALSE(q.TakeBreak());
    EXPECT_EQ(q.TakeAllKeys(), "\x03");
}

TEST(HeldBreak, ElsewhereItIsTheReadersBreak) {
    vt::KeyQueue alone;
    Arrive(alone, "abc\x03");
    EXPECT_TRUE(alone.TakeBreak()) << "behind other keys, still at once";
    // Held behind an Enter that started nothing: the break once the reader waits again.
    vt::KeyQueue q;
    Arrive(q, "\r\x03");
    q.Decode(false);
    EXPECT_EQ(q.TakeKey(), 13);
    EXPECT_FALSE(q.TakeBreak());
    q.ReaderWaits();
    EXPECT_TRUE(q.TakeBreak());
    EXPECT_EQ(q.TakeAllKeys(), "");
    // An Enter acted on before the Ctrl-C came: the break.
    vt::KeyQueue later;
    Arrive(later, "\r");
    later.Decode(false);
    EXPECT_EQ(later.TakeKey(), 13);
    later.ReaderWaits();
    Arrive(later, "\x03");
    EXPECT_TRUE(later.TakeBreak());
}

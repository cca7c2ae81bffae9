#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/vt/key_decoder.h"
#include "platform/vt/key_queue.h"

namespace {

using vt::KeyDecoder;
namespace scan = platform::scan;

std::vector<int> Drain(KeyDecoder& d) {
    std::vector<int> out;
    while (d.KeyReady()) out.push_back(d.TakeKey());
    return out;
}

std::vector<int> Decode(const std::string& bytes, bool expire = true) {
    KeyDecoder d;
    d.Feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    if (expire) d.Expire();
    return Drain(d);
}

std::vector<int> Ext(int scanCode) { return {0, scanCode}; }

struct KeyCase {
    const char* terminal;
    std::string bytes;
    std::vector<int> keys;
};

const KeyCase KeyForms[] = {
    // xterm, normal and application cursor mode, with and without modifiers
    {"xterm", "\x1b[A", Ext(scan::Up)},
    {"xterm", "\x1b[B", Ext(scan::Down)},
    {"xterm", "\x1b[C", Ext(scan::Right)},
    {"xterm", "\x1b[D", Ext(scan::Left)},
    {"xterm", "\x1bOA", Ext(scan::Up)},
    {"xterm", "\x1bOB", Ext(scan::Down)},
    {"xterm", "\x1bOC", Ext(scan::Right)},
    {"xterm", "\x1bOD", Ext(scan::Left)},
    {"xterm", "\x1b[H", Ext(scan::Home)},
    {"xterm", "\x1b[F", Ext(scan::End)},
    {"xterm", "\x1bOH", Ext(scan::Home)},
    {"xterm", "\x1bOF", Ext(scan::End)},
    {"xterm", "\x1b[5~", Ext(scan::PgUp)},
    {"xterm", "\x1b[6~", Ext(scan::PgDn)},
    {"xterm", "\x1b[2~", Ext(scan::Insert)},
    {"xterm", "\x1b[3~", Ext(scan::Delete)},
    {"xterm", "\x1bOP", Ext(59)},
    {"xterm", "\x1bOQ", Ext(60)},
    {"xterm", "\x1bOR", Ext(61)},
    {"xterm", "\x1bOS", Ext(62)},
    {"xterm", "\x1b[15~", Ext(63)},
    {"xterm", "\x1b[17~", Ext(64)},
    {"xterm", "\x1b[18~", Ext(65)},
    {"xterm", "\x1b[19~", Ext(66)},
    {"xterm", "\x1b[20~", Ext(67)},
    {"xterm", "\x1b[21~", Ext(68)},
    {"xterm ctrl", "\x1b[1;5A", Ext(scan::CtrlUp)},
    {"xterm shift", "\x1b[1;2F", Ext(scan::End)},
    {"xterm ctrl", "\x1b[5;5~", Ext(scan::CtrlPgUp)},
    {"xterm shift", "\x1b[1;2P", Ext(59)},
    {"xterm ctrl", "\x1b[21;5~", Ext(68)},
    {"xterm old ctrl", "\x1bO5D", Ext(scan::CtrlLeft)},
    // tmux and screen
    {"tmux", "\x1b[1~", Ext(scan::Home)},
    {"tmux", "\x1b[4~", Ext(scan::End)},
    // rxvt
    {"rxvt", "\x1b[7~", Ext(scan::Home)},
    {"rxvt", "\x1b[8~", Ext(scan::End)},
    {"rxvt", "\x1b[11~", Ext(59)},
    {"rxvt", "\x1b[14~", Ext(62)},
    {"rxvt shift", "\x1b[5$", Ext(scan::PgUp)},
    {"rxvt ctrl", "\x1b[6^", Ext(scan::CtrlPgDn)},
    {"rxvt ctrl shift", "\x1b[7@", Ext(scan::CtrlHome)},
    {"rxvt shift", "\x1b[a", Ext(scan::Up)},
    {"rxvt shift", "\x1b[b", Ext(scan::Down)},
    {"rxvt ctrl", "\x1bOc", Ext(scan::CtrlRight)},
    {"rxvt ctrl", "\x1bOd", Ext(scan::CtrlLeft)},
    {"rxvt alt", "\x1b\x1b[A", Ext(scan::AltUp)},
    {"rxvt alt", "\x1b\x1bOB", Ext(scan::AltDown)},
    // the Linux console
    {"linux", "\x1b[[A", Ext(59)},
    {"linux", "\x1b[[B", Ext(60)},
    {"linux", "\x1b[[E", Ext(63)},
    {"linux", "\x1b[1~", Ext(scan::Home)},
    {"linux", "\x1b[4~", Ext(scan::End)},
    // the keypad in application mode gives what is printed on its keys
    {"keypad", "\x1bOM", {13}},
    {"keypad", "\x1bOq", {'1'}},
    {"keypad", "\x1bOk", {'+'}},
};

TEST(KeyDecoder, EveryKeyFormInOneRead) {
    for (const KeyCase& c : KeyForms) EXPECT_EQ(Decode(c.bytes), c.keys) << c.terminal << " " << c.bytes.substr(1);
}

// Ctrl or Alt with a cursor or paging key gives the PC's own scan code, from xterm's
// modifier parameter (Ctrl 5, Alt 3, Meta 9 taken as Alt, Ctrl wins over Alt); Shift
// leaves the plain key.
TEST(KeyDecoder, CtrlAndAltCursorKeysGiveThePcScanCodes) {
    const struct {
        const char* key;  // CSI 1;m <key> or CSI <key>;m ~
        int plain, ctrl, alt;
    } keys[] = {
        {"A", scan::Up, 141, 152},    {"B", scan::Down, 145, 160},  {"D", scan::Left, 115, 155},
        {"C", scan::Right, 116, 157}, {"H", scan::Home, 119, 151},  {"F", scan::End, 117, 159},
        {"5~", scan::PgUp, 132, 153}, {"6~", scan::PgDn, 118, 161},
    };
    for (const auto& k : keys) {
        const std::string key = k.key;
        const bool tilde = key.back() == '~';
        const auto with = [&](int modifier) {
            return tilde ? "\x1b[" + key.substr(0, 1) + ";" + std::to_string(modifier) + "~"
                         : "\x1b[1;" + std::to_string(modifier) + key;
        };
        EXPECT_EQ(Decode(with(5)), Ext(k.ctrl)) << key << " ctrl";
        EXPECT_EQ(Decode(with(3)), Ext(k.alt)) << key << " alt";
        EXPECT_EQ(Decode(with(9)), Ext(k.alt)) << key << " meta";
        EXPECT_EQ(Decode(with(7)), Ext(k.ctrl)) << key << " ctrl alt";
        EXPECT_EQ(Decode(with(6)), Ext(k.ctrl)) << key << " ctrl shift";
        EXPECT_EQ(Decode(with(2)), Ext(k.plain)) << key << " shift";
        // rxvt: Alt as an Esc before the key.
        const std::string plain = "\x1b[" + key;
        EXPECT_EQ(Decode("\x1b" + plain), Ext(k.alt)) << key << " rxvt alt";
    }
    // rxvt's Ctrl: SS3 lower case for the arrows, ^ for the numbered keys.
    EXPECT_EQ(Decode("\x1bOa"), Ext(141));
    EXPECT_EQ(Decode("\x1bOb"), Ext(145));
    EXPECT_EQ(Decode("\x1b[5^"), Ext(132));
    EXPECT_EQ(Decode("\x1b[8^"), Ext(117));
    // The other extended keys keep their codes whatever is held.
    EXPECT_EQ(Decode("\x1b[3;5~"), Ext(scan::Delete));
    EXPECT_EQ(Decode("\x1b[1;3P"), Ext(scan::F1));
}

TEST(KeyDecoder, SequencesSplitAcrossReadsAtEveryPoint) {
    for (const KeyCase& c : KeyForms) {
        for (std::size_t cut = 1; cut < c.bytes.size(); ++cut) {
            KeyDecoder d;
            d.Feed(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), cut);
            EXPECT_TRUE(d.Incomplete());
            EXPECT_FALSE(d.KeyReady()) << c.bytes.substr(1) << " cut at " << cut;
            d.Feed(reinterpret_cast<const std::uint8_t*>(c.bytes.data()) + cut, c.bytes.size() - cut);
            EXPECT_EQ(Drain(d), c.keys) << c.terminal << " " << c.bytes.substr(1) << " cut at " << cut;
        }
    }
}

TEST(KeyDecoder, KeysBackToBackWithoutPauses) {
    EXPECT_EQ(Decode("a\x1b[Ab\x1bOB\x1b[5~c"),
              (std::vector<int>{'a', 0, scan::Up, 'b', 0, scan::Down, 0, scan::PgUp, 'c'}));
}

TEST(KeyDecoder, LoneEscNeedsTheQuietTime) {
    KeyDecoder d;
    d.Feed(27);
    EXPECT_FALSE(d.KeyReady());
    EXPECT_TRUE(d.Incomplete());
    d.Expire();
    EXPECT_EQ(Drain(d), std::vector<int>{27});
    EXPECT_FALSE(d.Incomplete());

    EXPECT_EQ(Decode("\x1b\x1b"), (std::vector<int>{27, 27}));
    EXPECT_EQ(Decode("\x1b\x1b\x1b"), (std::vector<int>{27, 27, 27}));
    // Pressed once, then Alt with a cursor key (rxvt): both count.
    EXPECT_EQ(Decode("\x1b\x1b\x1b[A"), (std::vector<int>{27, 0, scan::AltUp}));
    // Once the time is up the Esc is gone; what follows stands on its own.
    KeyDecoder late;
    late.Feed(27);
    late.Expire();
    late.Feed('[');
    late.Feed('A');
    EXPECT_EQ(Drain(late), (std::vector<int>{27, '[', 'A'}));
}

TEST(KeyDecoder, EnterBackspaceAndPlainBytes) {
    const struct {
        std::string bytes;
        std::vector<int> keys;
    } cases[] = {
        {"\r", {13}},
        {"\n", {13}},
        {"\r\n", {13}},
        {"\r\r", {13, 13}},
        {"\n\n", {13, 13}},
        {"\n\r", {13, 13}},
        {"\r\n\n", {13, 13}},
        {"\x7f", {8}},
        {"\b", {8}},
        {"aZ9 !~\t\x1a", {'a', 'Z', '9', ' ', '!', '~', 9, 26}},
        {std::string("x\0y", 3), {'x', 'y'}},
    };
    for (const auto& c : cases) EXPECT_EQ(Decode(c.bytes), c.keys) << c.bytes;

    // A CR LF pair split over two reads is still one Enter; after a pause the LF is its own.
    KeyDecoder d;
    d.Feed('\r');
    d.Feed('\n');
    EXPECT_EQ(Drain(d), std::vector<int>{13});
    d.Feed('\r');
    d.Expire();
    d.Feed('\n');
    EXPECT_EQ(Drain(d), (std::vector<int>{13, 13}));
}

TEST(KeyDecoder, CtrlCIsABreakNeverAKey) {
    KeyDecoder d;
    const std::string bytes =
        "a\x03"
        "b";
    d.Feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    EXPECT_EQ(Drain(d), (std::vector<int>{'a', 'b'}));
    EXPECT_TRUE(d.TakeBreak());
    EXPECT_FALSE(d.TakeBreak());

    // Also in the middle of a sequence, which goes on undisturbed.
    const std::string inSequence =
        "\x1b[\x03"
        "A";
    d.Feed(reinterpret_cast<const std::uint8_t*>(inSequence.data()), inSequence.size());
    EXPECT_TRUE(d.TakeBreak());
    EXPECT_EQ(Drain(d), Ext(scan::Up));
}

TEST(KeyDecoder, Utf8ToCodePage437) {
    const struct {
        std::string bytes;
        std::vector<int> keys;
    } cases[] = {
        {"\xc3\xa9", {130}},       // é
        {"\xc3\x9c", {154}},       // Ü
        {"\xe2\x94\x80", {196}},   // ─
        {"\xc2\xa0", {255}},       // no-break space
        {"\xce\xb2", {225}},       // β typed for ß
        {"\xe2\x82\xac", {}},      // € has no byte
        {"\xf0\x9f\x98\x80", {}},  // nor has an emoji
        {"\xe2\x98\xba", {}},      // ☺ would be a control byte
        {"\xe2\x99\xaa", {}},      // ♪ would be Enter
        {"\xc3"
         "a",
         {'a'}},  // cut short
        {"\xa9"
         "b",
         {'b'}},               // stray continuation
        {"\xc0\xaf", {}},      // overlong /
        {"\xe0\x80\xaf", {}},  // overlong /
        {"\xed\xa0\x80", {}},  // surrogate
        {"\xff\xfe"
         "c",
         {'c'}},  // never UTF-8
        {"\xc3\xa9\xc3\xa8", {130, 138}},
    };
    for (const auto& c : cases) EXPECT_EQ(Decode(c.bytes), c.keys) << c.bytes;

    KeyDecoder d;
    d.Feed(0xe2);
    d.Feed(0x94);
    EXPECT_FALSE(d.KeyReady());
    d.Feed(0x80);
    EXPECT_EQ(Drain(d), std::vector<int>{196});
    d.Feed(0xe2);
    d.Expire();  // a character cut short by a pause is dropped
    d.Feed('x');
    EXPECT_EQ(Drain(d), std::vector<int>{'x'});
}

TEST(KeyDecoder, UnknownSequencesAreSwallowedWhole) {
    const std::string swallowed[] = {
        "\x1b[200~",     // bracketed paste marker
        "\x1b[?1;2c",    // a device attributes report
        "\x1b[12;40R",   // a cursor position report
        "\x1b[I",        // focus in
        "\x1b[Z",        // shift-tab
        "\x1b[99~",      // no such key
        "\x1b[23~",      // F11
        "\x1b[97;5u",    // a key in the kitty protocol
        "\x1b[2A",       // not a key
        "\x1b[1 q",      // an intermediate byte
        "\x1bOZ",        // no such SS3 key
        "\x1b[[Z",       // no such console key
        "\x1bx",         // Alt-x
        "\x1b\x7f",      // Alt-Backspace
        "\x1b\r",        // Alt-Enter
        "\x1b\xc3\xa9",  // Alt-é
        "\x1b[" + std::string(200, '1') + ";" + std::string(100, '2') + "~",
    };
    for (const std::string& s : swallowed) {
        EXPECT_EQ(Decode(s + "k"), std::vector<int>{'k'}) << s.substr(1);
        // Cut off by the quiet time, the beginning of one leaks nothing either (for Alt
        // with a key, the beginning is a lone Esc).
        if (s.size() > 2) {
            EXPECT_EQ(Decode(s.substr(0, s.size() - 1)), std::vector<int>{}) << s.substr(1);
        }
    }
    // A byte that cannot belong to a sequence ends it and counts on its own.
    EXPECT_EQ(Decode("\x1b[1\r"), std::vector<int>{13});
    EXPECT_EQ(Decode("\x1b[1\x1b[B"), Ext(scan::Down));
}

TEST(KeyDecoder, ResetDropsDecodedAndPartialInput) {
    KeyDecoder d;
    const std::string bytes = "ab\x1b[";
    d.Feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    d.Reset();
    EXPECT_FALSE(d.KeyReady());
    EXPECT_FALSE(d.Incomplete());
    d.Feed('A');
    EXPECT_EQ(Drain(d), std::vector<int>{'A'});
}

// As in the PC's keyboard buffer: 15 keys wait, an extended key counting once.
TEST(KeyDecoder, AFullBufferDropsTheSixteenthKeyAndAfter) {
    EXPECT_EQ(KeyDecoder::Capacity, 15u);
    KeyDecoder d;
    for (std::size_t i = 0; i + 1 < KeyDecoder::Capacity; ++i) d.Feed('a');
    const std::string up = "\x1b[A";
    d.Feed(reinterpret_cast<const std::uint8_t*>(up.data()), up.size());
    EXPECT_EQ(d.KeysReady(), KeyDecoder::Capacity);
    d.Feed('z');
    d.Feed(reinterpret_cast<const std::uint8_t*>(up.data()), up.size());
    EXPECT_EQ(d.KeysReady(), KeyDecoder::Capacity);
    for (std::size_t i = 0; i + 1 < KeyDecoder::Capacity; ++i) ASSERT_EQ(d.TakeKey(), 'a');
    EXPECT_EQ(d.TakeKey(), 0);
    EXPECT_EQ(d.KeysReady(), 1u) << "half read, the key still waits";
    EXPECT_EQ(d.TakeKey(), scan::Up);
    EXPECT_FALSE(d.KeyReady());
    // Room again: the next key is kept.
    d.Feed('y');
    EXPECT_EQ(Drain(d), std::vector<int>{'y'});
}

// Whatever arrives, a 0 is always followed by a scan code of a real key, and no Esc
// comes out that was not a lone Esc.
TEST(KeyDecoder, RandomInputKeepsTheExtendedKeyShape) {
    const std::vector<int> scans = {59,  60,  61,  62,  63,  64,  65,  66,  67,  68,  71,  72,
                                    73,  75,  77,  79,  80,  81,  82,  83,  115, 116, 117, 118,
                                    119, 132, 141, 145, 151, 152, 153, 155, 157, 159, 160, 161};
    const char alphabet[] = "\x1b[O;0123456789~$^@ABCDHFPQRSabcdMqxZ\r\n\x7f\x03\xc3\xa9\xe2\x94\x80";
    std::mt19937 random(1996);
    for (int round = 0; round < 2000; ++round) {
        KeyDecoder d;
        std::string input;
        const int length = static_cast<int>(random() % 40);
        for (int i = 0; i < length; ++i) input.push_back(alphabet[random() % (sizeof alphabet - 1)]);
        d.Feed(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
        if (random() % 2) d.Expire();
        std::vector<int> keys = Drain(d);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (keys[i] != 0) continue;
            ASSERT_LT(i + 1, keys.size()) << "half a key from " << input;
            EXPECT_NE(std::find(scans.begin(), scans.end(), keys[i + 1]), scans.end()) << input;
            ++i;
        }
        const bool anyEsc = std::find(keys.begin(), keys.end(), 27) != keys.end();
        if (anyEsc) {
            EXPECT_NE(input.find('\x1b'), std::string::npos) << input;
        }
    }
}

}  // namespace

// ESCDELAY as ncurses programs read it: milliseconds; anything else keeps the default.
TEST(KeyDecoder, EscDelayFromTheEnvironment) {
    const struct {
        const char* value;
        int ms;
    } cases[] = {
        {nullptr, 100}, {"", 100},   {"250", 250},  {"0", 0},     {"10000", 10000},
        {"10001", 100}, {"-5", 100}, {"25ms", 100}, {" 25", 100}, {"99999999999999999999", 100},
    };
    for (const auto& c : cases) EXPECT_EQ(vt::EscDelayFrom(c.value), c.ms) << (c.value ? c.value : "unset");
}

// The key queue under a script of reads, decodes, quiet times, key takes, hand-overs and
// hand-ins: the keys that come out (taken one by one or handed over together) always form
// whole PC keys, no more Esc keys come out than Esc bytes went in, Ctrl-C is never a key,
// and what is handed over reads back the same in the next queue.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "platform/vt/key_queue.h"

namespace {

using vt::KeyDecoder;
using vt::KeyQueue;

void Fail(const char* what) {
    std::fprintf(stderr, "fuzz_key_queue: %s\n", what);
    std::abort();
}

bool IsScanCode(std::uint8_t s) {
    namespace scan = platform::scan;
    static const std::uint8_t known[] = {
        scan::Home,     scan::Up,       scan::PgUp,   scan::Left,     scan::Right,     scan::End,     scan::Down,
        scan::PgDn,     scan::Insert,   scan::Delete, scan::CtrlLeft, scan::CtrlRight, scan::CtrlEnd, scan::CtrlPgDn,
        scan::CtrlHome, scan::CtrlPgUp, scan::CtrlUp, scan::CtrlDown, scan::AltHome,   scan::AltUp,   scan::AltPgUp,
        scan::AltLeft,  scan::AltRight, scan::AltEnd, scan::AltDown,  scan::AltPgDn,
    };
    if (s >= scan::F1 && s <= scan::F10) return true;
    for (std::uint8_t k : known)
        if (k == s) return true;
    return false;
}

// Whole PC keys only: a 0 is followed by a known scan code.
void CheckWhole(const std::string& keys, bool& scanNext) {
    for (char c : keys) {
        const auto b = static_cast<std::uint8_t>(c);
        if (scanNext) {
            if (!IsScanCode(b)) Fail("an extended key with an unknown scan code");
            scanNext = false;
            continue;
        }
        if (b == 3) Fail("Ctrl-C came out as a key");
        if (b == 0) scanNext = true;
    }
}

std::size_t Escs(const std::string& keys) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == '\0') {
            ++i;
            continue;
        }
        if (keys[i] == '\x1b') ++n;
    }
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    KeyQueue q(in.ConsumeIntegralInRange<int>(0, 200));
    long long now = 0;
    std::size_t escIn = 0, escOut = 0;
    bool scanNext = false;
    std::string taken;
    while (in.remaining_bytes() > 0) {
        switch (in.ConsumeIntegralInRange<int>(0, 7)) {
        case 0:
        case 1: {  // one read of raw bytes
            const std::string bytes = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<std::size_t>(0, 200));
            const std::size_t kept = bytes.size() < q.Room() ? bytes.size() : q.Room();
            for (std::size_t i = 0; i < kept; ++i)
                if (bytes[i] == '\x1b') ++escIn;
            q.Arrived(bytes.data(), bytes.size(), now);
            if (q.Room() > KeyQueue::BacklogLimit) Fail("the backlog's room grew past its limit");
            break;
        }
        case 2: q.Decode(in.ConsumeBool()); break;
        case 3:
            now += in.ConsumeIntegralInRange<int>(0, 300);
            q.ExpireIfQuiet(now);
            break;
        case 4: {  // a reader takes a few keys
            std::string keys;
            for (int n = in.ConsumeIntegralInRange<int>(0, 20); n > 0 && q.KeyReady(); --n)
                keys.push_back(static_cast<char>(q.TakeKey()));
            CheckWhole(keys, scanNext);
            escOut += Escs(keys);
            break;
        }
        case 5: {  // everything handed over, and read back in the next queue
            std::string keys = q.TakeAllKeys(in.ConsumeBool());
            // A Ctrl-C typed behind an Enter goes with the keys, last and once; the queue it
            // is handed to takes it as its break, never as a key.
            const bool ctrlC = !keys.empty() && keys.back() == '\x03' && !(scanNext && keys.size() == 1);
            if (ctrlC) {
                KeyQueue given;
                given.HandIn("\x03");
                if (!given.TakeBreak() || given.KeyReady()) Fail("a handed-in Ctrl-C is not a break");
                keys.pop_back();
            }
            const bool halfBefore = scanNext;
            CheckWhole(keys, scanNext);
            escOut += Escs(halfBefore && !keys.empty() ? keys.substr(1) : keys);
            if (halfBefore || keys.size() > 2 * KeyDecoder::Capacity) break;
            KeyQueue next;
            next.HandIn(keys);
            std::string back;
            while (next.KeyReady()) back.push_back(static_cast<char>(next.TakeKey()));
            std::size_t whole = 0;
            for (std::size_t i = 0; i < keys.size(); ++i, ++whole)
                if (keys[i] == '\0') ++i;
            if (whole <= KeyDecoder::Capacity && back != keys) Fail("handed-over keys read back otherwise");
            break;
        }
        case 6: {  // keys handed in from a parent: whatever they are, whole keys come out
            const std::string keys = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<std::size_t>(0, 40));
            std::string clean;
            for (char c : keys) clean.push_back(c == '\x03' ? 'c' : c);
            // Only known scan codes, as a shell hands them.
            for (std::size_t i = 0; i < clean.size(); ++i)
                if (clean[i] == '\0' && i + 1 < clean.size()) {
                    clean[i + 1] = static_cast<char>(platform::scan::Up);
                    ++i;
                }
            for (std::size_t i = 0; i < clean.size(); ++i) {
                if (clean[i] == '\0') {
                    ++i;
                    continue;
                }
                if (clean[i] == '\x1b') ++escIn;
            }
            q.HandIn(clean);
            break;
        }
        case 7:
            if (in.ConsumeBool()) {
                q.Discard();
                if (q.KeyReady()) Fail("a key left after Discard");
                scanNext = false;
            }
            break;
        }
        if (escOut > escIn) Fail("more Esc keys than Esc bytes");
    }
    return 0;
}

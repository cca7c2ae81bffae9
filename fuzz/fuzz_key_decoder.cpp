// The terminal key decoder: raw input of any bytes, cut into reads of any size, with the
// quiet-time expiry, draining and resets in between as the terminal loop does them.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/vt/key_decoder.h"

namespace {

using vt::KeyDecoder;

void Fail(const char* what) {
    std::fprintf(stderr, "fuzz_key_decoder: %s\n", what);
    std::abort();
}

bool IsScanCode(std::uint8_t s) {
    namespace scan = platform::scan;
    return (s >= scan::F1 && s <= scan::F10) || s == scan::Home || s == scan::Up || s == scan::PgUp ||
           s == scan::Left || s == scan::Right || s == scan::End || s == scan::Down || s == scan::PgDn ||
           s == scan::Insert || s == scan::Delete || s == scan::CtrlLeft || s == scan::CtrlRight ||
           s == scan::CtrlEnd || s == scan::CtrlPgDn || s == scan::CtrlHome || s == scan::CtrlPgUp ||
           s == scan::CtrlUp || s == scan::CtrlDown || s == scan::AltHome || s == scan::AltUp || s == scan::AltPgUp ||
           s == scan::AltLeft || s == scan::AltRight || s == scan::AltEnd || s == scan::AltDown || s == scan::AltPgDn;
}

struct Run {
    KeyDecoder Decoder;
    bool BreakFed = false;
    std::size_t EscFed = 0, EscTaken = 0;

    void Feed(const std::uint8_t* bytes, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            if (bytes[i] == 3) BreakFed = true;
            if (bytes[i] == 27) ++EscFed;
        }
        Decoder.Feed(bytes, n);
        // A full buffer takes one Esc more.
        if (Decoder.KeysReady() > KeyDecoder::Capacity + 1) Fail("more keys than the buffer holds");
    }

    // Takes every key; an extended key always comes whole: 0, then a known scan code.
    std::vector<std::uint8_t> Drain() {
        std::vector<std::uint8_t> keys;
        while (Decoder.KeyReady()) keys.push_back(Decoder.TakeKey());
        if (Decoder.KeysReady() != 0 || Decoder.TakeKey() != 0) Fail("a key left after draining");
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (keys[i] == 27) ++EscTaken;
            if (keys[i] != 0) continue;
            if (i + 1 == keys.size()) Fail("half an extended key");
            if (!IsScanCode(keys[++i])) Fail("extended key with an unknown scan code");
        }
        if (EscTaken > EscFed) Fail("more Esc keys than Esc bytes");
        return keys;
    }
};

}  // namespace

// Input: a script of operations, read with FuzzedDataProvider.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    Run run;
    while (in.remaining_bytes() > 0) {
        switch (in.ConsumeIntegralInRange<int>(0, 9)) {
        case 0:
        case 1:
        case 2:
        case 3: {  // one read of raw bytes
            std::vector<std::uint8_t> bytes =
                in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<std::size_t>(0, 64));
            run.Feed(bytes.data(), bytes.size());
            break;
        }
        case 4: {  // a printable character with nothing pending is that very key
            const std::uint8_t c = in.ConsumeIntegralInRange<std::uint8_t>(0x20, 0x7E);
            if (run.Decoder.Incomplete()) {
                run.Feed(&c, 1);
                break;
            }
            run.Drain();
            run.Feed(&c, 1);
            std::vector<std::uint8_t> keys = run.Drain();
            if (keys.size() != 1 || keys[0] != c) Fail("a printable character did not come through as itself");
            if (run.Decoder.Incomplete()) Fail("a printable character left something pending");
            break;
        }
        case 5: {  // a lone Esc, once the input is quiet
            if (run.Decoder.Incomplete()) break;
            run.Drain();
            const std::uint8_t esc = 27;
            run.Feed(&esc, 1);
            if (!run.Decoder.Incomplete()) Fail("Esc did not wait for its next byte");
            run.Decoder.Expire();
            std::vector<std::uint8_t> keys = run.Drain();
            if (keys.size() != 1 || keys[0] != 27) Fail("a lone Esc did not come through");
            break;
        }
        case 6:
            run.Decoder.Expire();
            if (run.Decoder.Incomplete()) Fail("something pending after the input went quiet");
            break;
        case 7: run.Drain(); break;
        case 8:
            if (run.Decoder.TakeBreak() != run.BreakFed) Fail("Ctrl-C lost or made up");
            run.BreakFed = false;
            break;
        case 9:
            if (in.ConsumeBool()) {
                run.Decoder.Reset();
                if (run.Decoder.KeyReady() || run.Decoder.Incomplete()) Fail("something left after Reset");
                run.EscFed = run.EscTaken = 0;
            }
            break;
        }
    }
    run.Decoder.Expire();
    run.Drain();
    if (run.Decoder.TakeBreak() != run.BreakFed) Fail("Ctrl-C lost or made up");
    return 0;
}

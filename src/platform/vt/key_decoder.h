// Raw terminal input to the key bytes the shell reads: 0 and a scan code for an
// extended key, 13 for Enter, 27 for a lone Esc, code page 437 for typed characters.
// Pure code without I/O or clock: the caller feeds bytes as they arrive and calls
// Expire once the input has been quiet for the Esc delay (keys.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/keys.h"

namespace posix {

namespace scan = platform::scan;

class KeyDecoder {
public:
    // Typed-ahead keys beyond this are dropped, as the PC's keyboard buffer dropped
    // them; an extended key (0 and its scan code) is one key.
    static constexpr std::size_t Capacity = 15;

    void Feed(const std::uint8_t* bytes, std::size_t count);
    void Feed(std::uint8_t byte);

    // An Esc or a partial sequence or character waits for its next byte.
    bool Incomplete() const { return Mode != State::Ground; }
    // The input went quiet: a waiting Esc is a lone Esc, anything partial is dropped.
    void Expire();

    bool KeyReady() const { return Count > 0; }
    // Keys waiting, an extended key counted once (until its scan code is taken).
    std::size_t KeysReady() const { return Count; }
    // The oldest key byte; 0 when none is ready.
    std::uint8_t TakeKey();

    // Whether Ctrl-C came since the last call.
    bool TakeBreak();

    // Drops decoded keys and everything partial.
    void Reset();

private:
    enum class State { Ground, Esc, EscEsc, Csi, CsiBracket, Ss3, Utf8, SkipUtf8 };

    void Ground(std::uint8_t byte);
    void AfterEsc(std::uint8_t byte);
    void InSequence(std::uint8_t byte);
    void FinishCsi(std::uint8_t final);
    void FinishSs3(std::uint8_t final);
    void StartCharacter(std::uint8_t byte, State mode);
    void InCharacter(std::uint8_t byte);
    void Emit(std::uint8_t byte);
    void EmitExtended(std::uint8_t scanCode);

    State Mode = State::Ground;
    bool AfterCr = false;
    bool Break = false;

    // The sequence so far: only what tells the keys apart is kept.
    int FirstNumber = -1;  // the first parameter, -1 when none
    bool InFirstNumber = true;
    bool Private = false;       // a private marker (< = > ?): a report, not a key
    bool Intermediate = false;  // an intermediate byte: no key of ours has one

    char32_t Character = 0;
    int ContinuationsLeft = 0;
    char32_t Smallest = 0;  // below this the encoding was overlong

    // A key is its byte, or 0x100 | scan code for an extended key.
    std::uint16_t Keys[Capacity] = {};
    std::size_t Head = 0, Count = 0;
    bool ScanNext = false;  // the 0 of the oldest key was taken
};

}  // namespace posix

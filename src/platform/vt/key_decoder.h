// Raw terminal input to the key bytes the shell reads: 0 and a scan code for an
// extended key, 13 for Enter, 27 for a lone Esc, code page 437 for typed characters.
// Pure code without I/O or clock: the caller feeds bytes as they arrive and calls
// Expire once the input has been quiet for the Esc delay (key_queue.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/keys.h"
#include "platform/vt/cp437.h"

namespace vt {

namespace scan = platform::scan;

class KeyDecoder {
public:
    // Typed-ahead keys beyond this are dropped, as the PC's keyboard buffer dropped
    // them; an extended key (0 and its scan code) is one key. One Esc more is kept past
    // a full buffer (Ctrl-C is out of band anyway).
    static constexpr std::size_t Capacity = 15;

    // Ctrl or Alt held with a key, from a sequence's modifier.
    struct Held {
        bool Ctrl = false, Alt = false;
    };

    void Feed(const std::uint8_t* bytes, std::size_t count);
    void Feed(std::uint8_t byte);

    // An Esc or a partial sequence or character waits for its next byte.
    bool Incomplete() const { return Mode != State::Ground; }
    // The input went quiet: a waiting Esc is a lone Esc, anything partial is dropped.
    void Expire();

    bool KeyReady() const { return Count > 0; }
    // Keys waiting, an extended key counted once (until its scan code is taken); at most
    // Capacity, or one more when the last is an Esc.
    std::size_t KeysReady() const { return Count; }
    // Whether an Enter waits among the decoded keys.
    bool EnterReady() const;
    // Whether the oldest key's 0 was taken and its scan code not yet.
    bool HalfTaken() const { return ScanNext; }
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
    int FirstNumber = -1;       // the first parameter, -1 when none
    int SecondNumber = -1;      // the second (xterm's modifier), -1 when none
    int Parameter = 0;          // which parameter the digits belong to (2: a later one)
    bool AltPrefix = false;     // Esc Esc [ ...: rxvt's Alt
    bool Private = false;       // a private marker (< = > ?): a report, not a key
    bool Intermediate = false;  // an intermediate byte: no key of ours has one

    Utf8Reader Character;

    // A key is its byte, or 0x100 | scan code for an extended key.
    static constexpr std::size_t Slots = Capacity + 1;
    std::uint16_t Keys[Slots] = {};
    std::size_t Head = 0, Count = 0;
    bool ScanNext = false;  // the 0 of the oldest key was taken
};

}  // namespace vt

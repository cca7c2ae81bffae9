// The keys between the terminal and their reader: bytes read from the terminal wait in a
// backlog, are decoded into the 15-key buffer as the reader takes keys (key_decoder.h),
// and a lone Esc is told from the start of a sequence by the quiet time after it. No
// input or clock of its own: the back end hands in what it read and the time.
//
// Bytes that a terminal delivers faster than any keyboard types (a paste, a burst) wait
// in the backlog as if still being typed; a reader that services the keyboard (Service)
// takes everything in at once, as the PC's keyboard interrupt did, and keys beyond the
// buffer are dropped, but never an Esc or a Ctrl-C.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/vt/key_decoder.h"

namespace vt {

// The time after which an Esc with nothing following is a lone Esc: ESCDELAY
// milliseconds when that is set to a number from 0 to 10000, else DefaultEscDelay.
constexpr int DefaultEscDelay = 100;
int EscDelayFrom(const char* value);

class KeyQueue {
public:
    // Read from the terminal, not yet decoded; the rest waits in the terminal.
    static constexpr std::size_t BacklogLimit = 4096;

    explicit KeyQueue(int escDelayMs = DefaultEscDelay) : EscDelayMs(escDelayMs) {}
    int EscDelay() const { return EscDelayMs; }

    // Room left in the backlog for bytes from the terminal.
    std::size_t Room() const { return BacklogLimit - Backlog.size(); }
    // Bytes from the terminal at nowMs (at most Room() are kept). Ctrl-C is taken out at
    // once, however much waits before it.
    void Arrived(const char* bytes, std::size_t count, long long nowMs);
    // Decodes the backlog into the buffer while it has room; with dropSurplus all of it,
    // keys with no room dropped.
    void Decode(bool dropSurplus);
    // An Esc or a partial sequence with nothing after it for the Esc delay is settled.
    void ExpireIfQuiet(long long nowMs);
    // Milliseconds until something partial settles (at least 1), or -1 when nothing is.
    int MsUntilSettled(long long nowMs) const;

    bool KeyReady() const { return !Ahead.empty() || Decoder.KeyReady(); }
    // The oldest key byte (keys handed in first, then the terminal's); 0 when none.
    std::uint8_t TakeKey();
    // Whether Ctrl-C came since the last call. A Ctrl-C typed behind an Enter that the reader
    // had not yet taken, or had just taken, is held instead: it belongs with the keys typed
    // ahead of whatever the Enter starts (TakeAllKeys hands it over, and a queue handed it
    // in breaks at once); it is the reader's own break once the reader waits for a key again.
    bool TakeBreak();
    // The reader waits for or looks for a key: an Enter it took has been acted on (one it has
    // not taken yet still holds the Ctrl-C behind it).
    void ReaderWaits();
    // Whether an Esc byte came since the last call, however many keys wait before it.
    bool TakeEscArrived();
    // Drops every waiting key, decoded or not.
    void Discard();

    // Takes out every key that waits (handed in, decoded, in the backlog, an Esc still
    // waiting for its quiet time), as PC key bytes: a byte, or 0 and a scan code. The
    // reader never sees them afterwards. With moreFollows what is partial stays, to be
    // completed by the bytes still to be handed in.
    std::string TakeAllKeys(bool moreFollows = false);
    // PC key bytes (as TakeAllKeys gives them) read before any key of the terminal; at
    // most KeyDecoder::Capacity keys are kept, a 0 without its scan code is dropped, a
    // Ctrl-C among them is a break.
    void HandIn(std::string_view pcKeys);

private:
    KeyDecoder Decoder;
    std::string Backlog;
    std::string Ahead;  // PC key bytes handed in, whole keys only
    int EscDelayMs;
    long long LastInputAt = 0;
    bool Break = false;
    bool HeldBreak = false;   // a Ctrl-C behind an Enter
    bool EnterTaken = false;  // the last key taken was an Enter, not yet acted on
    bool EscArrived = false;
};

}  // namespace vt

#include "platform/vt/key_queue.h"

#include <algorithm>
#include <cstring>

#include "platform/keys.h"

namespace vt {

int EscDelayFrom(const char* value) {
    if (value == nullptr || *value == '\0') return DefaultEscDelay;
    int ms = 0;
    for (const char* p = value; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return DefaultEscDelay;
        ms = ms * 10 + (*p - '0');
        if (ms > 10000) return DefaultEscDelay;
    }
    return ms;
}

void KeyQueue::Arrived(const char* bytes, std::size_t count, long long nowMs) {
    count = std::min(count, Room());
    if (count == 0) return;
    const std::size_t before = Backlog.size();
    Backlog.append(bytes, count);
    if (std::memchr(bytes, platform::key::Esc, count) != nullptr) EscArrived = true;
    LastInputAt = nowMs;
    // Ctrl-C is out of band: seen at once, however much waits before it; but behind an
    // Enter it is typed ahead of what the Enter starts.
    const std::size_t ctrlC = Backlog.find(static_cast<char>(platform::key::CtrlC), before);
    if (ctrlC != std::string::npos) {
        const std::string_view ahead = std::string_view(Backlog).substr(0, ctrlC);
        const bool behindEnter =
            EnterTaken || Decoder.EnterReady() ||
            ahead.find(static_cast<char>(platform::key::Enter)) != std::string_view::npos ||
            ahead.find(static_cast<char>(platform::terminal_key::LineFeed)) != std::string_view::npos;
        (behindEnter ? HeldBreak : Break) = true;
        Backlog.erase(std::remove(Backlog.begin() + static_cast<std::ptrdiff_t>(before), Backlog.end(),
                                  static_cast<char>(platform::key::CtrlC)),
                      Backlog.end());
    }
}

void KeyQueue::Decode(bool dropSurplus) {
    std::size_t used = 0;
    while (used < Backlog.size() && (dropSurplus || Decoder.KeysReady() < KeyDecoder::Capacity))
        Decoder.Feed(static_cast<std::uint8_t>(Backlog[used++]));
    Backlog.erase(0, used);
    if (Decoder.TakeBreak()) Break = true;
}

void KeyQueue::ExpireIfQuiet(long long nowMs) {
    // Bytes waiting in the backlog are what follows: the input has not gone quiet.
    if (Decoder.Incomplete() && Backlog.empty() && nowMs - LastInputAt >= EscDelayMs) Decoder.Expire();
}

int KeyQueue::MsUntilSettled(long long nowMs) const {
    if (!Decoder.Incomplete()) return -1;
    const long long left = LastInputAt + EscDelayMs - nowMs;
    return left < 1 ? 1 : static_cast<int>(std::min<long long>(left, 10000));
}

std::uint8_t KeyQueue::TakeKey() {
    // The key after the Enter: the Enter has been acted on.
    if (EnterTaken && !Decoder.HalfTaken()) ReaderWaits();
    // A key whose 0 was taken is finished before any key handed in meanwhile.
    std::uint8_t key;
    if (!Ahead.empty() && !Decoder.HalfTaken()) {
        key = static_cast<std::uint8_t>(Ahead.front());
        Ahead.erase(0, 1);
    } else {
        key = Decoder.TakeKey();
    }
    if (key != 0 || !Decoder.HalfTaken()) EnterTaken = key == platform::key::Enter;
    return key;
}

void KeyQueue::ReaderWaits() {
    // Held until its Enter is taken and acted on.
    if (!EnterTaken) return;
    EnterTaken = false;
    if (HeldBreak) HeldBreak = false, Break = true;
}

bool KeyQueue::TakeBreak() {
    const bool seen = Break;
    Break = false;
    return seen;
}

bool KeyQueue::TakeEscArrived() {
    const bool arrived = EscArrived;
    EscArrived = false;
    return arrived;
}

void KeyQueue::Discard() {
    Decoder.Reset();
    Backlog.clear();
    Ahead.clear();
}

std::string KeyQueue::TakeAllKeys(bool moreFollows) {
    std::string keys;
    // A key whose 0 was taken goes first, then what was handed in.
    if (Decoder.HalfTaken()) keys.push_back(static_cast<char>(Decoder.TakeKey()));
    keys += Ahead;
    Ahead.clear();
    const auto takeDecoded = [&] {
        while (Decoder.KeyReady()) keys.push_back(static_cast<char>(Decoder.TakeKey()));
    };
    // The buffer emptied as often as the backlog fills it, so that nothing is dropped.
    while (!Backlog.empty()) {
        takeDecoded();
        Decode(false);
    }
    // Nothing more comes for this reader: a waiting Esc is a lone Esc.
    if (!moreFollows) Decoder.Expire();
    takeDecoded();
    if (Decoder.TakeBreak()) Break = true;
    // A Ctrl-C typed behind the Enter goes with the keys, to what the Enter started.
    if (HeldBreak && !moreFollows) {
        HeldBreak = false;
        keys.push_back(static_cast<char>(platform::key::CtrlC));
    }
    EnterTaken = false;
    return keys;
}

void KeyQueue::HandIn(std::string_view pcKeys) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < Ahead.size(); ++i, ++kept)
        if (Ahead[i] == static_cast<char>(platform::key::Extended)) ++i;
    for (std::size_t i = 0; i < pcKeys.size() && kept < KeyDecoder::Capacity; ++i, ++kept) {
        if (pcKeys[i] == static_cast<char>(platform::key::Extended)) {
            if (i + 1 == pcKeys.size()) break;
            Ahead.append(pcKeys.substr(i, 2));
            ++i;
            continue;
        }
        if (pcKeys[i] == static_cast<char>(platform::key::CtrlC)) {
            Break = true;  // out of band here too: the reader's break at once
            --kept;
            continue;
        }
        if (pcKeys[i] == static_cast<char>(platform::key::Esc)) EscArrived = true;
        Ahead.push_back(pcKeys[i]);
    }
}

}  // namespace vt

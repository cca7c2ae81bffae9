#include "platform/vt/key_decoder.h"

#include "platform/vt/cp437.h"

namespace vt {

namespace {

namespace key = platform::key;
namespace terminal_key = platform::terminal_key;
using key::Esc;

struct FinalKey {
    std::uint8_t Final;
    std::uint8_t Scan;
};

struct NumberKey {
    int Number;
    std::uint8_t Scan;
};

struct FinalByte {
    std::uint8_t Final;
    std::uint8_t Byte;
};

// CSI [1;mod] letter (xterm, tmux/screen, the Linux console; lower case is rxvt's
// shift) and SS3 letter (application cursor keys, xterm's F1-F4, rxvt's ctrl arrows).
constexpr FinalKey LetterKeys[] = {
    {'A', scan::Up},  {'B', scan::Down}, {'C', scan::Right},  {'D', scan::Left},   {'H', scan::Home},
    {'F', scan::End}, {'P', scan::F1},   {'Q', scan::F1 + 1}, {'R', scan::F1 + 2}, {'S', scan::F1 + 3},
    {'a', scan::Up},  {'b', scan::Down}, {'c', scan::Right},  {'d', scan::Left},
};

// CSI number ~ (vt220, xterm, tmux/screen, Linux console), or with rxvt's modifier
// finals $ ^ @ in place of ~.
constexpr NumberKey CsiNumberKeys[] = {
    {1, scan::Home},    {2, scan::Insert},  {3, scan::Delete},  {4, scan::End},     {5, scan::PgUp},
    {6, scan::PgDn},    {7, scan::Home},    {8, scan::End},     {11, scan::F1},     {12, scan::F1 + 1},
    {13, scan::F1 + 2}, {14, scan::F1 + 3}, {15, scan::F1 + 4}, {17, scan::F1 + 5}, {18, scan::F1 + 6},
    {19, scan::F1 + 7}, {20, scan::F1 + 8}, {21, scan::F10},
};
constexpr std::uint8_t CsiNumberFinals[] = {'~', '$', '^', '@'};

// The Linux console's F1-F5: CSI [ letter.
constexpr FinalKey LinuxFunctionKeys[] = {
    {'A', scan::F1}, {'B', scan::F1 + 1}, {'C', scan::F1 + 2}, {'D', scan::F1 + 3}, {'E', scan::F1 + 4},
};

// SS3 letter from the keypad in application mode: the characters on its keys.
constexpr FinalByte Ss3KeypadBytes[] = {
    {'M', key::Enter}, {'X', '='}, {'j', '*'}, {'k', '+'}, {'l', ','}, {'m', '-'}, {'n', '.'}, {'o', '/'}, {'p', '0'},
    {'q', '1'},        {'r', '2'}, {'s', '3'}, {'t', '4'}, {'u', '5'}, {'v', '6'}, {'w', '7'}, {'x', '8'}, {'y', '9'},
};

template <typename Table>
const auto* Find(const Table& table, std::uint8_t final) {
    for (const auto& entry : table)
        if (entry.Final == final) return &entry;
    return static_cast<decltype(&table[0])>(nullptr);
}

bool IsFinal(std::uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }

// The cursor and paging keys with Ctrl or Alt held give scan codes of their own; the
// rest keep theirs (Shift never changes one).
struct ModifiedKey {
    std::uint8_t Plain, Ctrl, Alt;
};
constexpr ModifiedKey ModifiedKeys[] = {
    {scan::Up, scan::CtrlUp, scan::AltUp},       {scan::Down, scan::CtrlDown, scan::AltDown},
    {scan::Left, scan::CtrlLeft, scan::AltLeft}, {scan::Right, scan::CtrlRight, scan::AltRight},
    {scan::Home, scan::CtrlHome, scan::AltHome}, {scan::End, scan::CtrlEnd, scan::AltEnd},
    {scan::PgUp, scan::CtrlPgUp, scan::AltPgUp}, {scan::PgDn, scan::CtrlPgDn, scan::AltPgDn},
};

// xterm's modifier parameter: 1 plus Shift 1, Alt 2, Ctrl 4, Meta 8 (taken as Alt).
KeyDecoder::Held FromParameter(int parameter) {
    if (parameter < 2 || parameter > 16) return {};
    const int bits = parameter - 1;
    return {(bits & 4) != 0, (bits & 10) != 0};
}

std::uint8_t WithHeld(std::uint8_t plain, KeyDecoder::Held held) {
    for (const ModifiedKey& key : ModifiedKeys)
        if (key.Plain == plain) return held.Ctrl ? key.Ctrl : held.Alt ? key.Alt : plain;
    return plain;
}

}  // namespace

void KeyDecoder::Feed(const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) Feed(bytes[i]);
}

void KeyDecoder::Feed(std::uint8_t byte) {
    // Ctrl-C is out of band: it breaks whatever is being decoded.
    if (byte == key::CtrlC) {
        Break = true;
        return;
    }
    switch (Mode) {
    case State::Ground: Ground(byte); break;
    case State::Esc:
    case State::EscEsc: AfterEsc(byte); break;
    case State::Csi:
    case State::CsiBracket:
    case State::Ss3: InSequence(byte); break;
    case State::Utf8:
    case State::SkipUtf8: InCharacter(byte); break;
    }
}

void KeyDecoder::Ground(std::uint8_t byte) {
    const bool afterCr = AfterCr;
    AfterCr = false;
    if (byte >= 0x80) {
        StartCharacter(byte, State::Utf8);
        return;
    }
    switch (byte) {
    case key::Extended: break;  // would read as the start of an extended key
    case Esc: Mode = State::Esc; break;
    case key::Enter:
        Emit(key::Enter);
        AfterCr = true;
        break;
    case terminal_key::LineFeed:
        if (!afterCr) Emit(key::Enter);
        break;
    case key::Backspace:
    case terminal_key::Delete: Emit(key::Backspace); break;
    default: Emit(byte);
    }
}

void KeyDecoder::AfterEsc(std::uint8_t byte) {
    const bool doubled = Mode == State::EscEsc;
    if (byte == '[' || byte == 'O') {
        // Esc Esc [ ... is rxvt's Alt with a cursor key.
        Mode = byte == '[' ? State::Csi : State::Ss3;
        AltPrefix = doubled;
        FirstNumber = SecondNumber = -1;
        Parameter = 0;
        Private = false;
        Intermediate = false;
        return;
    }
    if (byte == Esc) {
        if (doubled) Emit(Esc);
        Mode = State::EscEsc;
        return;
    }
    if (doubled) Emit(Esc);
    Mode = State::Ground;
    // Esc with any other byte is Alt with a key: swallowed, a character whole.
    if (byte >= 0x80) StartCharacter(byte, State::SkipUtf8);
}

void KeyDecoder::InSequence(std::uint8_t byte) {
    if (Mode == State::CsiBracket) {
        Mode = State::Ground;
        if (IsFinal(byte)) {
            if (const auto* key = Find(LinuxFunctionKeys, byte)) EmitExtended(key->Scan);
            return;
        }
        Ground(byte);
        return;
    }
    if (byte >= '0' && byte <= '9') {
        if (Parameter < 2) {
            int& number = Parameter == 0 ? FirstNumber : SecondNumber;
            if (number < 0) number = 0;
            if (number < 10000) number = number * 10 + (byte - '0');
        }
        return;
    }
    if (byte == ';' || byte == ':') {
        if (Parameter < 2) ++Parameter;
        return;
    }
    if (byte >= 0x3C && byte <= 0x3F) {
        Private = true;
        return;
    }
    if (Mode == State::Csi && byte == '$') {  // rxvt's shift final, not an intermediate
        FinishCsi(byte);
        return;
    }
    if (byte >= 0x20 && byte <= 0x2F) {
        Intermediate = true;
        return;
    }
    if (IsFinal(byte)) {
        if (Mode == State::Csi)
            FinishCsi(byte);
        else
            FinishSs3(byte);
        return;
    }
    // A control or non-ASCII byte cannot be part of a sequence: the sequence is
    // dropped and the byte counts on its own.
    Mode = State::Ground;
    Ground(byte);
}

void KeyDecoder::FinishCsi(std::uint8_t final) {
    Mode = State::Ground;
    if (final == '[' && FirstNumber < 0 && Parameter == 0 && !Private && !Intermediate) {
        Mode = State::CsiBracket;
        return;
    }
    if (Private || Intermediate) return;
    Held held = FromParameter(SecondNumber);
    held.Alt = held.Alt || AltPrefix;
    for (std::uint8_t numberFinal : CsiNumberFinals) {
        if (final != numberFinal) continue;
        // rxvt's ^ is Ctrl, @ Ctrl with Shift, $ Shift.
        if (final == '^' || final == '@') held.Ctrl = true;
        for (const NumberKey& key : CsiNumberKeys)
            if (key.Number == FirstNumber) EmitExtended(WithHeld(key.Scan, held));
        return;
    }
    if (FirstNumber > 1) return;  // CSI 2 A and the like are no key
    // Lower case is rxvt's Shift: the plain key.
    if (const auto* key = Find(LetterKeys, final)) EmitExtended(WithHeld(key->Scan, held));
}

void KeyDecoder::FinishSs3(std::uint8_t final) {
    Mode = State::Ground;
    if (Private || Intermediate) return;
    if (const auto* key = Find(LetterKeys, final)) {
        // An old xterm's modifier stands first (SS3 5 D); lower case is rxvt's Ctrl.
        Held held = FromParameter(FirstNumber);
        held.Alt = held.Alt || AltPrefix;
        if (final >= 'a' && final <= 'd') held.Ctrl = true;
        EmitExtended(WithHeld(key->Scan, held));
        return;
    }
    if (const auto* key = Find(Ss3KeypadBytes, final)) Emit(key->Byte);
}

void KeyDecoder::StartCharacter(std::uint8_t byte, State mode) {
    // A stray continuation or a byte UTF-8 never uses is dropped.
    Mode = Character.Start(byte) ? mode : State::Ground;
}

void KeyDecoder::InCharacter(std::uint8_t byte) {
    const Utf8Reader::Step step = Character.Next(byte);
    if (step == Utf8Reader::Step::Broken) {
        Mode = State::Ground;
        Ground(byte);
        return;
    }
    if (step == Utf8Reader::Step::More) return;
    const bool skip = Mode == State::SkipUtf8;
    Mode = State::Ground;
    if (skip || !Character.Valid()) return;
    const int cp437 = Cp437FromUnicode(Character.Character());
    if (cp437 >= 0) Emit(static_cast<std::uint8_t>(cp437));
}

void KeyDecoder::Expire() {
    if (Mode == State::Esc) Emit(Esc);
    if (Mode == State::EscEsc) {
        Emit(Esc);
        Emit(Esc);
    }
    Mode = State::Ground;
    AfterCr = false;
}

void KeyDecoder::Emit(std::uint8_t byte) {
    // A full buffer still takes one Esc: the key that ends what runs must not be lost
    // behind the keys typed ahead of it.
    if (Count >= Capacity && !(byte == Esc && Count == Capacity)) return;
    Keys[(Head + Count) % Slots] = byte;
    ++Count;
}

void KeyDecoder::EmitExtended(std::uint8_t scanCode) {
    if (Count >= Capacity) return;
    Keys[(Head + Count) % Slots] = static_cast<std::uint16_t>(0x100 | scanCode);
    ++Count;
}

bool KeyDecoder::EnterReady() const {
    for (std::size_t i = 0; i < Count; ++i)
        if (Keys[(Head + i) % Slots] == key::Enter) return true;
    return false;
}

std::uint8_t KeyDecoder::TakeKey() {
    if (Count == 0) return 0;
    const std::uint16_t key = Keys[Head];
    if (key >= 0x100 && !ScanNext) {
        ScanNext = true;
        return 0;
    }
    ScanNext = false;
    Head = (Head + 1) % Slots;
    --Count;
    return static_cast<std::uint8_t>(key & 0xFF);
}

bool KeyDecoder::TakeBreak() {
    const bool pending = Break;
    Break = false;
    return pending;
}

void KeyDecoder::Reset() {
    Mode = State::Ground;
    AfterCr = false;
    Head = Count = 0;
    ScanNext = false;
}

}  // namespace vt

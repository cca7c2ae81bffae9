#include "shell/main_loop.h"

#include "launch/play_selection.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "screen/shell_screen.h"
#include "screen/text_screen.h"

using platform::Sys;

SampleEntry* Head = nullptr;
SampleEntry* Current = nullptr;
SampleEntry* WindowTop = nullptr;
std::uint8_t LastKey = 0;

namespace {

constexpr int ListRows = 17;
constexpr int RowsAboveSelection = 8;
constexpr int PageStep = 15;

void LetterJump() {
    SampleEntry* start = Current;
    for (;;) {
        Current = Current->Next != nullptr ? Current->Next : Head;
        if (Current == start) break;
        if (Current->Name.Length() > 0 && Current->Name.At(0) == LastKey) return;
    }
    Current = start;
    Beep();
}

void ExtendedKey() {
    if (Current == nullptr) return;
    switch (LastKey) {
    case platform::scan::Home: Current = Head; break;
    case platform::scan::Up:
        if (Current->Prev) Current = Current->Prev;
        break;
    case platform::scan::PgUp:
        for (int i = 0; i < PageStep && Current->Prev; ++i) Current = Current->Prev;
        break;
    case platform::scan::End:
        while (Current->Next) Current = Current->Next;
        break;
    case platform::scan::Down:
        if (Current->Next) Current = Current->Next;
        break;
    case platform::scan::PgDn:
        for (int i = 0; i < PageStep && Current->Next; ++i) Current = Current->Next;
        break;
    default: break;
    }
}

}  // namespace

void Beep() {
    platform::Speaker& speaker = *Sys().Sound;
    speaker.StopTone();
    speaker.StartTone(528);
    speaker.Delay(100);
    speaker.StartTone(440);
    speaker.Delay(100);
    speaker.StopTone();
}

std::uint8_t ReadKeyByte() {
    CheckBreak();
    std::uint8_t b = Sys().Keys->ReadKey();
    CheckBreak();
    return b;
}

bool MainLoopTurn() {
    CurrentAttr = AttrBase;
    WindowTop = Current;
    for (int i = 0; i < RowsAboveSelection && WindowTop != nullptr && WindowTop->Prev != nullptr; ++i)
        WindowTop = WindowTop->Prev;
    DrawSampleList(WindowTop, 1, 7, ListRows, Current);
    if (Head == nullptr) WriteNoSamplesMessage();
    RunClockLoop();

    LastKey = ReadKeyByte();
    if (LastKey >= 'a' && LastKey <= 'z') LastKey = static_cast<std::uint8_t>(LastKey - 32);
    if (Head != nullptr && LastKey >= 33 && LastKey <= 90) LetterJump();
    if (LastKey == platform::key::Extended) {
        LastKey = ReadKeyByte();
        ExtendedKey();
    }
    if (LastKey == platform::key::Enter && Head != nullptr) PlaySelection(Current);
    return LastKey != platform::key::Esc;
}

void MainLoop() {
    while (MainLoopTurn()) {}
}

#include "screen/shell_screen.h"

#include "datetime/date_time_stamp.h"
#include "platform/cp437_glyphs.h"
#include "platform/platform.h"
#include "screen/text_screen.h"

using platform::Sys;
namespace glyph = platform::glyph;

const char* const ShellTitle = "QUIRNET 1.51 for SOUNDBLASTER -- A PC Sound Shell";
const char* const AuthorCredit = "Written by Imra Volk and Tomas Quill for QUIRNET";
const char* const RightsNotice = "(C) Copyright 1996 Lantern Row Soundworks, Fernwick QN.";
const char* const AuthorByline = "Written by I. Volk and T. Quill";
const char* const CreditPairs[3][2] = {
    {"    ivolk@example.org   ", "   tquill@example.org   "},
    {"     12 Lantern Row     ", "   Fernwick, QN 00042   "},
    {"   Thank you for your   ", "    QUIRNET SUPPORT!    "},
};

void DrawShellScreen() {
    CurrentAttr = AttrBase;
    ClearScreen();
    CurrentAttr = AttrFrame;
    DrawBox(79, 3, AttrBase);
    MoveCursor(1, 2);
    SetCursorShape(CursorShapeKind::Hidden);
    WriteCentred(ShellTitle, 41);
    WriteCentred(RightsNotice, 41);
    CurrentAttr = AttrFrame;
    MoveCursor(1, 4);
    DrawBox(79, 21, AttrFrame);
    PutCell(1, 4, glyph::TeeRight, AttrFrame);
    PutCell(80, 4, glyph::TeeLeft, AttrFrame);
    CurrentAttr = AttrBase;
    MoveCursor(2, 6);
    DrawBox(37, 18, AttrBase);
    MoveCursor(42, 6);
    DrawBox(37, 18, AttrBase);
    DrawInstructions();
    CurrentAttr = AttrTitle;
    MoveCursor(3, 5);
    WriteText("Getting & Sorting Samples...");
}

void DrawInstructions() {
    struct Line {
        int Row;
        const char* Text;
        bool Centred;
    };
    const Line lines[] = {
        {8, "QUIRNET 1.51 for SOUNDBLASTER", true},
        {9, AuthorByline, true},
        {11, "Suggestions/Comments are Welcome.", true},
        {12, "For more info, please write to:", true},
        {14, "Please Wait!", true},
        {15, "Loading Sound Samples...", true},
        {17, "To Select a Sound Track:", true},
        {19, "  o Press ? or ? to move the high-", false},
        {20, "    lighted cursor over the desired", false},
        {21, "    sound sample/sound track, then", false},
        {22, "    press RETURN/ENTER (?\?\?).", false},
    };
    for (const Line& line : lines) {
        if (line.Centred) {
            MoveCursor(1, line.Row);
            WriteCentred(line.Text, 61);
        } else {
            MoveCursor(43, line.Row);
            WriteText(line.Text);
            EndLine();
        }
    }
    CurrentAttr = AttrTitle;
    const struct {
        int Column, Row;
        std::uint8_t Glyph;
    } glyphs[] = {{53, 19, glyph::ArrowUp},
                  {58, 19, glyph::ArrowDown},
                  {67, 22, glyph::TriangleLeft},
                  {68, 22, glyph::Horizontal},
                  {69, 22, glyph::CornerBottomRight}};
    for (const auto& g : glyphs) {
        MoveCursor(g.Column, g.Row);
        WriteChar(g.Glyph);
    }
}

void WriteStatusHeadings() {
    CurrentAttr = AttrTitle;
    MoveCursor(3, 5);
    WriteText("ADLIB/TRAKBLASTER Sound Sample");
    MoveCursor(42, 5);
    WriteText("INSTRUCTIONS      ");
}

void DrawSampleList(const SampleEntry* first, int originColumn, int originRow, int rowCount,
                    const SampleEntry* selected) {
    int i = 0;
    const SampleEntry* e = first;
    while (i < rowCount && e != nullptr) {
        MoveCursor(originColumn + 2, originRow + i);
        CurrentAttr = e == selected ? AttrHighlight : AttrBase;
        NameText name = e->Name;
        name.Append("            ");
        WriteText(" ");
        WriteText(name);
        WriteText("   (");
        WriteNumber(e->Number, 3);
        WriteText(")  ");
        WriteNumber(e->Size, 6);
        WriteText(" bytes ");
        ++i;
        e = e->Next;
        if (Sys().Keys->KeyWaiting()) return;
    }
    CurrentAttr = AttrBase;
    for (; i < rowCount; ++i) {
        MoveCursor(originColumn + 2, originRow + i);
        WriteText("                                    ");
    }
}

void WriteNoSamplesMessage() {
    MoveCursor(1, 13);
    WriteCentred("There are NO Sound Samples", 20);
    MoveCursor(1, 14);
    WriteCentred("Press ESC to return to DOS", 20);
}

void RunClockLoop() {
    for (;;) {
        LongText stamp = DateTimeStamp();
        Text<22> clock(stamp.View());
        CurrentAttr = AttrTitle;
        MoveCursor(58, 5);
        WriteText(clock);
        CurrentAttr = AttrBase;
        int pair = -1;
        if (clock.Length() == 22) {
            char units = clock.Data[21];
            if (units >= '0' && units <= '2')
                pair = 0;
            else if (units >= '3' && units <= '5')
                pair = 1;
            else if (units >= '6' && units <= '9')
                pair = 2;
        }
        if (pair >= 0) {
            MoveCursor(49, 14);
            WriteText(CreditPairs[pair][0]);
            MoveCursor(49, 15);
            WriteText(CreditPairs[pair][1]);
        }
        // Waiting for a key, rather than polling, until the shown second is due to change
        // keeps the clock on time without spending a core on an idle shell.
        if (Sys().Keys->WaitForKey(MillisecondsToNextSecond(stamp))) return;
    }
}

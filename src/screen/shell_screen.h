// The shell's fixed screen: frames, header, instructions, status row, list panel,
// the running clock and the rotating credits.
#pragma once

#include <cstdint>

#include "catalogue/catalogue.h"

extern const char* const ShellTitle;
extern const char* const AuthorCredit;       // 48 characters
extern const char* const RightsNotice;       // 55 characters
extern const char* const AuthorByline;       // 31 characters
extern const char* const CreditPairs[3][2];  // 24 characters each, centred

void DrawShellScreen();
void DrawInstructions();
void WriteStatusHeadings();
void DrawSampleList(const SampleEntry* first, int originColumn, int originRow, int rowCount,
                    const SampleEntry* selected);
void WriteNoSamplesMessage();
void RunClockLoop();

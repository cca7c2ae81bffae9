// The text-screen layer: a cursor with text output in CurrentAttr, direct cell access,
// whole-page snapshots, the cursor shape and the display type. The logic draws only
// through these procedures; the shell's start-up and exit alone hand the display back.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/attributes.h"
#include "platform/platform.h"

using ScreenSnapshot = platform::Page;

enum class CursorShapeKind { Normal, Hidden };

extern std::uint8_t CurrentAttr;
extern bool MonoDisplay;

// The page that direct cell access and snapshots use.
platform::Page& ActivePage();

// Start of the layer: text mode ensured, cursor taken from the display, breaks watched.
void StartTextScreen();
// CurrentAttr becomes the attribute of the cell under the cursor, blink cleared, on the
// page of MonoDisplay: so it is taken once the display type is known.
void TakeStartAttr();

void MoveCursor(int column, int row);
int CursorColumn();
int CursorRow();
void WriteText(std::string_view text);
void WriteChar(std::uint8_t ch);
void WriteNumber(std::int32_t value, int width);
void EndLine();
void ClearScreen();
void PutCell(int column, int row, std::uint8_t ch, std::uint8_t attr);
void CaptureScreen(ScreenSnapshot& snapshot);
void RestoreScreen(const ScreenSnapshot& snapshot);
void SetCursorShape(CursorShapeKind shape);
bool DetectMonoDisplay();
void DrawBox(int width, int height, std::uint8_t fillAttr);
void WriteCentred(std::string_view text, int centre);

// Called at the next text write or key read (CheckBreak) once Ctrl-Break is pending;
// the shell installs it.
void SetBreakHandler(void (*handler)());
// True when a break is pending; runs the handler (which does not return) if one is set.
void CheckBreak();

// The controlling terminal of the process: opened once, its settings kept, and handed
// back as it was found by every way out (the normal end, exit, Ctrl-Break, a signal, a
// stop). One per process, so that the signal handlers can reach it; usable by any
// program (the shell, the players) without the rest of the platform.
#pragma once

#include <string_view>

namespace posix::tty {

// Opens /dev/tty and keeps its settings; false when the process has no controlling
// terminal. Changes nothing on the terminal. Installs the hand-back at exit and the
// signal handlers: SIGTERM and SIGHUP hand back and end with 128 + the signal's number;
// a crash signal hands back and dies of the signal; SIGTSTP hands back and stops, and
// on continue takes raw mode again when it was on and notes it (TakeContinued);
// SIGCONT takes raw mode again where it was on and is noted too, also after a stop that
// could not be caught; SIGWINCH is noted (TakeResized); SIGINT, once watched, is noted
// (TakeBreak).
bool Open();
bool IsOpen();
// The terminal's descriptor, or -1 before Open.
int Fd();

// Writes all of it, going on after signals; a dead terminal takes nothing more.
void Write(std::string_view bytes);

// Raw key mode (no echo, no line editing, no keyboard signals, 8-bit, no output
// processing) or the settings found at Open.
void RawMode(bool on);
bool IsRaw();

// What the hand-back sends while the full-screen display is marked on: leaves the
// alternate screen with the cursor visible and the default colours. Set by the display
// once it knows the terminal (at most 255 bytes kept).
void SetLeaveFullScreen(std::string_view bytes);
// What resets the colours after line output in colour (at most 63 bytes kept).
void SetDefaultColours(std::string_view bytes);
void MarkFullScreen(bool on);
bool FullScreenMarked();
void MarkColoursChanged(bool on);
// The console speaker may be sounding: the hand-back silences it.
void MarkTone(bool sounding);

// Runs before the hand-back at exit and in Exit (the display's held line output).
void AtExitBeforeHandBack(void (*flush)());

// The one hand-back: the tone stopped, full-screen left (or the colours reset), the
// settings found at Open restored. Async-signal-safe and harmless when repeated; the
// terminal stays open, and RawMode and MarkFullScreen take it over again.
void HandBack();
// The held output and the hand-back, then the end of the process with the exit code.
[[noreturn]] void Exit(int exitCode);

// What the signal handlers noted since the last call of each.
bool TakeContinued();  // back from a stop: the display was handed back meanwhile
bool TakeResized();
bool TakeBreak();      // SIGINT while watched

// Readable after any of those signals, so that a poll on the terminal wakes; Wakened
// empties it.
int WakeFd();
void Wakened();

// SIGINT noted from here on (Ctrl-Break), or at its default again.
void WatchBreak(bool on);
// SIGINT hands back and ends the process with 128 + its number, as SIGTERM does (for a
// program with no break of its own to watch, such as a player).
void EndOnInterrupt();

// The terminal goes to a child program: the settings found at Open (cooked, echoing)
// with whatever is on display left there, and SIGINT ignored by this process, so that
// Ctrl-C ends the child. The display sends nothing while the child runs.
void HandOverToChild();
// Back from the child: raw mode again where it was on, and SIGINT as before. What the
// terminal shows and which modes it is in are unknown now: the display must repaint.
void TakeBackFromChild();
bool ChildRunning();

}  // namespace posix::tty

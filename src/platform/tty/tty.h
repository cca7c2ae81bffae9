// The controlling terminal of the process: opened once, its settings kept, and handed
// back as it was found by every way out (the normal end, exit, Ctrl-Break, a signal, a
// stop). One per process, so that the signal handlers can reach it; usable by any
// program (the shell, the players) without the rest of the platform:
//
//   tty::Open();                      // false: no terminal to own
//   TtyScreen screen;  screen.Start(false);   // draw over the screen found
//   TtyKeys keys;      tty::RawMode(true);  tty::EndOnInterrupt();
//   ... screen.Draw(page, cursor, region); keys.KeyWaiting(); keys.TakeEscArrived(); ...
//   tty::Exit(status);                // or return from main: the hand-back runs at exit
//
// Its pieces: tty.cpp the terminal and its settings, tty_hand_back.cpp the hand-back,
// tty_signals.cpp the signal handlers and what they note (ending_signals.cpp those that
// end the process), tty_child.cpp the child's job
// control, tty_wake.cpp the wake pipe; tty_screen.h and tty_keys.h draw and read on it.
#pragma once

#include <sys/types.h>

#include <string_view>

namespace posix::tty {

// Opens /dev/tty and keeps its settings; false when the process has no controlling
// terminal. Changes nothing on the terminal. Installs the hand-back at exit and the
// signal handlers: the hand-back is a clean-up of every ending signal (ending_signals.h:
// SIGTERM and SIGHUP end with 128 + the signal's number; every other signal whose default
// ends a process, SIGQUIT, SIGUSR1, SIGALRM, SIGPIPE, ..., the crash signals, and SIGINT
// while not watched, then ends as that signal would); SIGTSTP hands
// back and stops, and on continue takes raw mode again when it was on and notes it
// (TakeContinued); SIGCONT takes raw mode again where it was on and is noted too, also
// after a stop that could not be caught; SIGWINCH is noted (TakeResized); SIGINT, once
// watched, is noted (TakeBreak). While a child's group is known (ChildStarted), an
// ending signal ends it first: SIGTERM and SIGHUP go on to the group as they are, the
// others as SIGTERM, and SIGKILL follows after a second; SIGTSTP stops the group
// (ChildStopped follows).
bool Open();
bool IsOpen();
// The terminal's descriptor, or -1 before Open.
int Fd();
// Milliseconds of the monotonic clock; async-signal-safe.
long long NowMs();

// Writes all of it, going on after signals; a dead terminal takes nothing more.
void Write(std::string_view bytes);

// Raw key mode (no echo, no line editing, no keyboard signals, 8-bit, no output
// processing) or the settings found at Open.
void RawMode(bool on);
bool IsRaw();
// Whether raw mode leaves Ctrl-C, Ctrl-\ and Ctrl-Z to the terminal as its signals. On
// unless turned off: a program the shell runs (a player) is ended or stopped by them with
// the shell; the shell itself turns them off, since at its menu they are keys. Takes
// effect at once when raw mode is on.
void KeyboardSignals(bool on);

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
bool TakeBreak();  // SIGINT while watched

// Readable after any of those signals, so that a poll on the terminal wakes; Wakened
// empties it.
int WakeFd();
void Wakened();

// SIGINT noted from here on (Ctrl-Break), or ending the process again (ending_signals.h).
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

// The terminal's descriptor while this process's group is its foreground (so that a child
// can be given it), else -1.
int ForegroundFd();
// The child's process group: ended with this process from here (see Open), and with
// `foreground` the terminal's foreground group; the hand-back takes the foreground back.
void ChildStarted(pid_t group, bool foreground);
// The foreground back to this process's group; the child's group is forgotten.
void ChildEnded();
// The child's group has stopped: its terminal modes are kept, the terminal is handed
// back (the settings found at Open) and this process stops. Returns once continued,
// with a continue noted where the display was full-screen.
void StopForChild();
// The child's kept modes and the foreground again (when this process has it), then the
// group continues.
void ContinueChild();

}  // namespace posix::tty

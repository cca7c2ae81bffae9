// The signals that end a process, caught once for the whole process: each handler runs the
// clean-ups added here, then ends the process. Nothing here needs a terminal, so it works
// as well for a program without one (a render under setsid); the terminal's hand-back
// (tty::Open) is itself one of the clean-ups.
//
//   ending::Held held;                // the file and its clean-up come as one
//   MakeTheFile();  ending::Add(RemoveTheFile);
//   ...  ending::Remove(RemoveTheFile);
#pragma once

#include <signal.h>

namespace posix::ending {

// Run from a signal handler, so async-signal-safe calls only; it is given the signal.
using CleanUp = void (*)(int signal);

// From here on every ending signal runs cleanUp (the clean-ups in the order added) before
// the process ends; the ending signals are caught first where they are not yet (Catch).
// False when it is there already or every place (8) is taken.
bool Add(CleanUp cleanUp);
// Takes a clean-up out again; the signals stay caught.
void Remove(CleanUp cleanUp);

// Catches the ending signals; a second call changes nothing. SIGTERM and SIGHUP end the
// process with 128 + the signal's number; every other signal whose default ends a process
// (SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, ..., the crash signals) then ends
// it as that signal would (a core where it gives one). SIGINT is left alone when it is
// ignored or handled already (a break watch takes it over: see DefaultInterrupt).
void Catch();
// SIGINT at its end again, after a watch of its own: the clean-ups and the signal's own end
// once the ending signals are caught, else the default.
void DefaultInterrupt();
// SIGINT from here on ends with 128 + its number, as SIGTERM does.
void EndOnInterrupt();
// SIGXFSZ ignored from here on, also by Catch, so that a write past the file size limit
// fails (EFBIG) instead of ending the process.
void IgnoreFileSizeLimit();

// The ending signals never come to the calling thread from here on: a thread started
// before a Held calls it first, or a signal sent to the process could be taken there while
// the Held's thread makes its file, and find no clean-up for it yet.
void KeepOffThisThread();

// While one lives, the ending signals (all but the crashes) wait, in this thread and in
// every thread it starts meanwhile: what it makes and its clean-up are added as one.
class Held {
public:
    Held();
    ~Held();
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

private:
    sigset_t Was;
};

}  // namespace posix::ending

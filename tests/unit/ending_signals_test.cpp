// The ending signals' clean-ups in a process with no controlling terminal (as a render
// under setsid): each ending signal runs them and ends the process as it should.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/tty/ending_signals.h"

namespace {

namespace ending = posix::ending;

int MarkFd = -1;

void MarkA(int) { (void)!write(MarkFd, "a", 1); }
void MarkB(int) { (void)!write(MarkFd, "b", 1); }
void MarkGone(int) { (void)!write(MarkFd, "x", 1); }

struct Ended {
    int Status = 0;
    std::string Marks;
};

// A child without a terminal adds the clean-ups, says it is ready, and gets `signal` while
// `held` (an ending::Held) or after; it goes on only once it has been let go.
Ended EndChild(int signal, bool held) {
    int marks[2], ready[2];
    EXPECT_EQ(pipe(marks), 0);
    EXPECT_EQ(pipe(ready), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        // A test run started in the background inherits SIGINT and SIGQUIT ignored, and the
        // hook rightly leaves an ignored signal ignored: the child starts from the defaults.
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGQUIT, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        MarkFd = marks[1];
        ending::Add(MarkA);
        ending::Add(MarkGone);
        ending::Add(MarkB);
        ending::Remove(MarkGone);
        {
            ending::Held hold;
            (void)!write(ready[1], "r", 1);
            if (held) {
                // The signal comes meanwhile and waits: this mark is written first.
                usleep(300 * 1000);
                (void)!write(MarkFd, "h", 1);
            }
        }
        for (;;) pause();
    }
    close(marks[1]);
    close(ready[1]);
    char byte;
    EXPECT_EQ(read(ready[0], &byte, 1), 1);
    kill(pid, signal);
    Ended e;
    EXPECT_EQ(waitpid(pid, &e.Status, 0), pid);
    char buffer[16];
    for (ssize_t n; (n = read(marks[0], buffer, sizeof buffer)) > 0;)
        e.Marks.append(buffer, static_cast<std::size_t>(n));
    close(marks[0]);
    close(ready[0]);
    return e;
}

TEST(EndingSignals, EachRunsTheCleanUpsInOrderAndEndsAsItShould) {
    struct Case {
        int Signal;
        bool ExitCode;  // ends with 128 + the signal; else by the signal itself
    } cases[] = {{SIGTERM, true},  {SIGHUP, true},   {SIGINT, false},  {SIGQUIT, false}, {SIGUSR1, false},
                 {SIGUSR2, false}, {SIGALRM, false}, {SIGPIPE, false}, {SIGXCPU, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(strsignal(c.Signal));
        Ended e = EndChild(c.Signal, false);
        EXPECT_EQ(e.Marks, "ab") << "the clean-ups in the order added, the one taken out not run";
        if (c.ExitCode)
            EXPECT_TRUE(WIFEXITED(e.Status) && WEXITSTATUS(e.Status) == 128 + c.Signal) << e.Status;
        else
            EXPECT_TRUE(WIFSIGNALED(e.Status) && WTERMSIG(e.Status) == c.Signal) << e.Status;
    }
}

TEST(EndingSignals, AHeldSignalWaitsForTheHoldToEnd) {
    for (int signal : {SIGTERM, SIGINT}) {
        Ended e = EndChild(signal, true);
        EXPECT_EQ(e.Marks, "hab") << strsignal(signal);
    }
}

}  // namespace

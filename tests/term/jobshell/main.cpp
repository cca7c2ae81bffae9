// quirnet_test_jobshell DIR MARK PROGRAM [ARG ...]
//
// The user's job-control shell, cut down to what the signal tests need: it prints MARK on
// the terminal, runs PROGRAM as a job of its own process group in the terminal's foreground,
// and on a stop takes the terminal back and waits for SIGUSR1, its "fg", which gives the
// terminal to the job again and continues the group. It never touches the terminal's
// settings or screen itself, so what it records is what the job left behind:
//
//   DIR/stty-before    `stty -a` before the job starts
//   DIR/stty-stopped   `stty -a` while the job is stopped (the last stop)
//   DIR/stops          one line per stop
//   DIR/status         "exit N" or "signal N" once the job has ended
//   DIR/stty-after     `stty -a` after the job has ended
//
// Core files are allowed up to the hard limit, so that a job that dumps core shows it.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

volatile sig_atomic_t Resume = 0;

void OnResume(int) { Resume = 1; }

void WriteFile(const std::string& path, const std::string& text, bool append = false) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0644);
    if (fd < 0) return;
    ssize_t ignored = write(fd, text.data(), text.size());
    (void)ignored;
    close(fd);
}

void SttyInto(const std::string& path) {
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(126);
        execlp("stty", "stty", "-a", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    while (pid > 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
}

void Foreground(pid_t group) { tcsetpgrp(STDIN_FILENO, group); }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s DIR MARK PROGRAM [ARG ...]\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    // As an interactive shell keeps them: keyboard and job signals are for the job.
    for (int s : {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU}) signal(s, SIG_IGN);
    struct sigaction resume {};
    resume.sa_handler = OnResume;
    sigemptyset(&resume.sa_mask);
    sigaction(SIGUSR1, &resume, nullptr);
    sigset_t usr1, old;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    sigprocmask(SIG_BLOCK, &usr1, &old);

    struct rlimit core {};
    if (getrlimit(RLIMIT_CORE, &core) == 0) {
        core.rlim_cur = core.rlim_max;
        setrlimit(RLIMIT_CORE, &core);
    }

    SttyInto(dir + "/stty-before");
    std::string mark = std::string(argv[2]) + "\n";
    ssize_t ignored = write(STDOUT_FILENO, mark.data(), mark.size());
    (void)ignored;

    pid_t job = fork();
    if (job < 0) return 1;
    if (job == 0) {
        setpgid(0, 0);
        Foreground(getpid());
        for (int s : {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGUSR1}) signal(s, SIG_DFL);
        sigprocmask(SIG_SETMASK, &old, nullptr);
        execvp(argv[3], argv + 3);
        _exit(127);
    }
    setpgid(job, job);
    Foreground(job);

    for (;;) {
        int status = 0;
        pid_t got = waitpid(job, &status, WUNTRACED);
        if (got < 0) {
            if (errno == EINTR) continue;
            return 1;
        }
        if (WIFSTOPPED(status)) {
            Foreground(getpgrp());
            SttyInto(dir + "/stty-stopped");
            WriteFile(dir + "/stops", "stopped by " + std::to_string(WSTOPSIG(status)) + "\n", true);
            while (!Resume) sigsuspend(&old);
            Resume = 0;
            Foreground(job);
            kill(-job, SIGCONT);
            continue;
        }
        Foreground(getpgrp());
        WriteFile(dir + "/status", WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                                                     : "signal " + std::to_string(WTERMSIG(status)));
        SttyInto(dir + "/stty-after");
        return 0;
    }
}

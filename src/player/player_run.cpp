#include "player/player_run.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

#include "common/dos_folder.h"
#include "platform/dosname.h"
#include "player/message_box.h"
#include "player/now_playing.h"
#include "player/page_draw.h"
#include "player/player_terminal.h"
#include "player/render_file.h"
#include "player/song.h"
#include "player/sound_out.h"

namespace player {

namespace {

// The now-playing screen: 20 frames a second, smooth enough for the meters; every frame is a
// wakeup of its own besides the audio thread's.
constexpr int FrameMs = 50;
constexpr std::size_t RenderChunk = 32768;

std::string Me = "quirnet-player";

long long NowMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

// The end of a run by Ctrl-C: as the signal would have ended it.
[[noreturn]] void DieOfBreak() {
    signal(SIGINT, SIG_DFL);
    raise(SIGINT);
    _exit(128 + SIGINT);
}

struct Run {
    SongKind Kind = SongKind::Mod;
    std::string SongWord, SongPath, SongName;
    PlayerTerminal Term;
    LiveOut Out;
    std::string Notes;  // for standard error, once the terminal is handed back
};

void Leave(Run& run) {
    CloseLive(run.Out, false);
    CloseTerminal(run.Term);
    if (!run.Notes.empty()) std::fputs(run.Notes.c_str(), stderr);
    run.Notes.clear();
}

// Shows text in a box, waits for a key and gives the terminal its previous state back
// in the box's place. True when the run may go on (false after Ctrl-C).
bool ShowBox(Run& run, const std::string& text, bool goesOn) {
    run.Notes += Me + ": " + run.SongName + ": " + text + "\n";
    if (!run.Term.Open) return true;
    platform::Page saved = run.Term.Page;
    if (run.Term.FullScreen) FillCells(run.Term.Page, 1, 1, platform::PageColumns, platform::PageRows, ' ', LookBase);
    BoxArea box = DrawMessageBox(run.Term.Page, run.SongName, text, goesOn ? "Press a key to go on." : "Press a key.");
    ShowArea(run.Term, box.Column, box.Row, box.Column + box.Width - 1, box.Row + box.Height - 1);
    KeyEvent k = WaitForAnyKey(run.Term);
    run.Term.Page = saved;
    return k != KeyEvent::Break;
}

int Fail(Run& run, const std::string& text) {
    bool broken = !ShowBox(run, text, false);
    Leave(run);
    if (broken) DieOfBreak();
    return 1;
}

// Render mode: SIGTERM or SIGHUP must not leave the temporary file behind.
RenderFile* Rendering = nullptr;
void OnRenderSignal(int sig) {
    if (Rendering && Rendering->Folder >= 0 && !Rendering->TempName.empty())
        unlinkat(Rendering->Folder, Rendering->TempName.c_str(), 0);
    HandBackFromSignal();
    _exit(128 + sig);
}

std::string RenderName(const std::string& songWord) {
    std::string last = tools::LastPart(songWord);
    std::size_t dot = last.rfind('.');
    return (dot == std::string::npos || dot == 0 ? last : last.substr(0, dot)) + ".wav";
}

int RenderSong(Run& run, Song& song, const std::string& folder) {
    // A file size limit must give a write error here, not kill the player mid-file.
    signal(SIGXFSZ, SIG_IGN);
    RenderFile file;
    std::string why;
    if (!OpenRender(file, folder, RenderName(run.SongWord), why)) return Fail(run, why);
    Rendering = &file;
    struct sigaction sa {};
    sa.sa_handler = OnRenderSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);

    std::vector<std::int16_t> pcm(RenderChunk * 2);
    bool ok = true, stopped = false, broke = false;
    while (ok) {
        std::size_t n = RenderFrames(song, pcm.data(), RenderChunk);
        if (n > 0) ok = WriteRender(file, pcm.data(), n, why);
        if (n < RenderChunk) break;
        KeyEvent k = TakeKeyEvent(run.Term);
        if (k == KeyEvent::Esc) stopped = true;
        if (k == KeyEvent::Break) broke = true;
        if (stopped || broke) break;
    }
    if (ok && !stopped && !broke) ok = CommitRender(file, why);
    Rendering = nullptr;
    AbandonRender(file);
    CloseSong(song);
    if (broke) {
        Leave(run);
        DieOfBreak();
    }
    if (!ok) return Fail(run, why);
    Leave(run);
    return 0;
}

int PlaySong(Run& run, Song& song) {
    LiveOut& out = run.Out;
    std::string why;
    if (!OpenLive(out, song, why))
        return Fail(run, "No sound device or sound server can be opened (" + why +
                             "). Set QUIRNET_RENDER_DIR to a folder to render the song to a WAV file there instead.");
    bool screen = run.Term.Open && run.Term.FullScreen;
    ModuleFacts facts;
    ModulePosition position;
    ModuleTexts texts;
    PatternText pattern;
    PlayStatus status;
    NowPlayingView view = NowPlayingView::Pattern;
    bool reframed = false;  // the frame was drawn again: the next frame goes out whatever moved
    if (screen) {
        LockLive(out);
        facts = FactsOf(song);
        texts = ReadModuleTexts(song.Module);
        UnlockLive(out);
        DrawNowPlayingFrame(run.Term.Page, run.SongName, facts, texts, view);
        DrawNowPlayingPosition(run.Term.Page, facts, position, pattern, status, view);
        ShowPage(run.Term);
    }
    long long nextFrame = NowMs() + FrameMs, escAt = -1;
    bool ended = false, broke = false, esc = false;
    while (!ended && !broke && !esc) {
        pollfd fds[3] = {{out.EndPipe[0], POLLIN, 0}, {TerminalFd(run.Term), POLLIN, 0},
                         {TerminalWakeFd(run.Term), POLLIN, 0}};
        long long now = NowMs();
        long long wait = screen ? std::max(0LL, nextFrame - now) : -1;
        if (escAt >= 0) {
            long long left = std::max(0LL, escAt + EscDelayMs(run.Term) + 5 - now);
            wait = wait < 0 ? left : std::min(wait, left);
        }
        int ready = poll(fds, 3, static_cast<int>(wait));
        if (ready < 0 && errno != EINTR) break;
        if (fds[0].revents & POLLIN) ended = true;
        switch (TakeKeyEvent(run.Term)) {
            case KeyEvent::EscByte:
                // Silence first: whether it is Esc or a key's sequence is known only later.
                HoldLive(out);
                escAt = NowMs();
                break;
            case KeyEvent::Esc: esc = true; break;
            case KeyEvent::Break: broke = true; break;
            case KeyEvent::Tab:
                if (screen) {
                    view = view == NowPlayingView::Pattern ? NowPlayingView::Texts : NowPlayingView::Pattern;
                    DrawNowPlayingFrame(run.Term.Page, run.SongName, facts, texts, view);
                    reframed = true;
                    nextFrame = 0;  // the moving parts at once
                }
                [[fallthrough]];
            case KeyEvent::OtherKey:
                if (escAt >= 0) ResumeLive(out), escAt = -1;
                break;
            case KeyEvent::None:
                if (escAt >= 0 && NowMs() > escAt + EscDelayMs(run.Term) + 5) ResumeLive(out), escAt = -1;
                break;
        }
        now = NowMs();
        if (screen && now >= nextFrame) {
            LockLive(out);
            PositionOf(song, position);
            // Once per pattern: the rows of one are drawn from its text as it plays.
            if (position.Pattern != pattern.Pattern) pattern = FormatPattern(song.Module, position.Pattern, PatternCellColumns);
            UnlockLive(out);
            if (DrawNowPlayingPosition(run.Term.Page, facts, position, pattern, status, view) || reframed)
                ShowPage(run.Term);
            reframed = false;
            nextFrame = now + FrameMs;
        }
    }
    if (esc || broke) HoldLive(out);
    CloseLive(out, ended);
    CloseSong(song);
    Leave(run);
    if (broke) DieOfBreak();
    return 0;
}

}  // namespace

int RunPlayer(int argc, char** argv) {
    // The player ends with the shell that started it, also when the shell is gone already.
    pid_t parent = getppid();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) return 128 + SIGTERM;

    Me = tools::LastPart(argc > 0 && argv[0] ? argv[0] : "quirnet-player");
    std::string self = dosname::Upper(Me);
    Run run;
    if (self == "PLAYROL.EXE" || self == "PLAYROL") run.Kind = SongKind::Rol;
    else if (self == "PLAY.EXE" || self == "PLAY") run.Kind = SongKind::Mus;
    else if (self == "TRAK.EXE" || self == "TRAK") run.Kind = SongKind::Mod;
    else {
        std::fprintf(stderr, "%s: start me as playrol.exe SONG.ROL, play.exe SONG.MUS SONG.SND or trak.exe TUNE.MOD\n",
                     Me.c_str());
        return 1;
    }
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        if (*argv[i]) args.push_back(argv[i]);
    if (args.empty() || args.size() > 2 || (args.size() == 2 && run.Kind != SongKind::Mus)) {
        const char* usage = run.Kind == SongKind::Rol   ? "playrol.exe SONG.ROL"
                            : run.Kind == SongKind::Mus ? "play.exe SONG.MUS SONG.SND"
                                                        : "trak.exe TUNE.MOD";
        std::fprintf(stderr, "%s: usage: %s\n", Me.c_str(), usage);
        return 1;
    }

    run.SongWord = args[0];
    run.SongPath = tools::ResolveHostPath(run.SongWord);
    run.SongName = run.SongPath.empty() ? dosname::Upper(tools::LastPart(run.SongWord)) : DosNameOf(run.SongPath);
    const char* renderDir = std::getenv("QUIRNET_RENDER_DIR");
    bool render = renderDir && *renderDir;

    OpenTerminal(run.Term, run.Kind == SongKind::Mod && !render);
    if (run.SongPath.empty()) return Fail(run, "The song cannot be found.");
    if (!render) StartLive(run.Out);

    Song song;
    LoadOutcome loaded;
    if (run.Kind == SongKind::Mod) {
        loaded = LoadModule(song, run.SongPath);
    } else {
        std::string bank;
        if (run.Kind == SongKind::Rol) {
            bank = FindByDosName(tools::FolderOf(run.SongPath), "STANDARD.BNK");
        } else {
            std::string word = args.size() > 1 ? args[1] : tools::LastPart(run.SongWord);
            if (args.size() == 1) word = word.substr(0, word.rfind('.')) + ".SND";
            bank = tools::ResolveHostPath(word);
        }
        loaded = LoadAdlibSong(song, run.Kind, run.SongPath, bank);
    }
    if (!loaded.Problem.empty()) return Fail(run, loaded.Problem);
    if (!loaded.Warning.empty() && !ShowBox(run, loaded.Warning, true)) {
        CloseSong(song);
        Leave(run);
        DieOfBreak();
    }
    int status = render ? RenderSong(run, song, renderDir) : PlaySong(run, song);
    CloseSong(song);
    return status;
}

}  // namespace player

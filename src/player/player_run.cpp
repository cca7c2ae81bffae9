#include "player/player_run.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <sys/prctl.h>
#include <unistd.h>

#include "dosnames/dos_folder.h"
#include "dosnames/shown_text.h"
#include "handoff/entries.h"
#include "platform/tty/tty.h"
#include "platform/vt/cp437.h"
#include "player/out/sound_out.h"
#include "player/play_loop.h"
#include "player/player_args.h"
#include "player/player_terminal.h"
#include "player/screen/adlib_screen.h"
#include "player/screen/message_box.h"
#include "player/screen/now_playing.h"
#include "player/screen/page_draw.h"
#include "player/song/song.h"
#include "player/song_kinds.h"
#include "player/song_name.h"
#include "player/song_paths.h"

namespace player {

namespace {

// The now-playing screen: 20 frames a second, smooth enough for the meters.
constexpr int FrameMs = 50;
// How long the note of a finished render stays, unless a key ends it sooner.
constexpr int RenderNoteMs = 2000;

// The end of a run by Ctrl-C: as the signal would have ended it.
[[noreturn]] void DieOfBreak() {
    signal(SIGINT, SIG_DFL);
    raise(SIGINT);
    _exit(128 + SIGINT);
}

struct Run {
    PlayerArgs Args;
    SongPaths Paths;
    PlayerTerminal Term;
    std::unique_ptr<Song> Playing;
    std::unique_ptr<SoundOut> Out;
    std::string Notes;  // for standard error, once the terminal is handed back
    SongNameWork Name;  // the song's DOS name, worked out beside the start
};

// The song's name, once it is needed (a box, a note): waited for if still being worked out.
const std::string& SongName(Run& run) {
    if (run.Paths.SongName.empty()) run.Paths.SongName = SongNameNow(run.Name);
    return run.Paths.SongName;
}

void Leave(Run& run) {
    std::string ignored;
    if (run.Out) run.Out->Close(false, ignored);
    run.Out.reset();
    EndLiveOut();
    EndSongName(run.Name);
    run.Playing.reset();
    run.Term.Close();
    if (!run.Notes.empty()) std::fputs(run.Notes.c_str(), stderr);
    run.Notes.clear();
}

// Puts a box over the page and shows it.
BoxOver ShowBoxOver(Run& run, const std::string& text, const std::string& ending) {
    BoxOver box = PutBoxOver(run.Term.Page, run.Term.FullScreen(), SongName(run), text, ending);
    const BoxArea& a = box.Area;
    run.Term.ShowArea(a.Column, a.Row, a.Column + a.Width - 1, a.Row + a.Height - 1);
    return box;
}

// The page under the box shown again. Within the shell's screen (ROL and MUS) that is the
// box's area as the page started: the shell's cells when it handed its page down.
void HideBox(Run& run, const BoxOver& box) {
    TakeBoxAway(run.Term.Page, box);
    const BoxArea& a = box.Area;
    if (run.Term.FullScreen())
        run.Term.ShowPage();
    else
        run.Term.ShowArea(a.Column, a.Row, a.Column + a.Width - 1, a.Row + a.Height - 1);
}

// Shows text in a box, waits for a key and gives the page its previous state back in the
// box's place. True when the run may go on (false after Ctrl-C).
bool ShowBox(Run& run, const std::string& said, bool goesOn) {
    // A name in it may hold control bytes: shown escaped, never sent to the terminal.
    const std::string text = dosname::ShownText(said);
    run.Notes += dosname::ShownText(run.Args.Me) + ": " + SongName(run) + ": " + text + "\n";
    if (!run.Term.IsOpen()) return true;
    const BoxOver box = ShowBoxOver(run, text, goesOn ? "Press a key to go on." : "Press a key.");
    KeyEvent k = run.Term.WaitForAnyKey();
    HideBox(run, box);
    return k != KeyEvent::Break;
}

int Fail(Run& run, const std::string& text) {
    bool broken = !ShowBox(run, text, false);
    Leave(run);
    if (broken) DieOfBreak();
    return 1;
}

[[noreturn]] void EndByBreak(Run& run) {
    Leave(run);
    DieOfBreak();
}

// A render's note: where the WAV went and how long it is; it asks for no key.
void RenderNote(Run& run, const std::string& folder, const std::string& name, std::uint64_t frames) {
    if (!run.Term.IsOpen()) return;
    std::string text = "The song was written to " + dosname::JoinPath(folder, name) + " (" +
                       ClockText(static_cast<double>(frames) / SampleRate) + ").";
    const BoxOver box = ShowBoxOver(run, vt::Cp437FromUtf8(dosname::ShownText(text)), "");
    KeyEvent k = run.Term.WaitForAnyKey(RenderNoteMs);
    HideBox(run, box);
    if (k == KeyEvent::Break) EndByBreak(run);
}

// An output's reason as the box's sentence: a capital and a full stop.
std::string Sentence(std::string why) {
    if (!why.empty() && why[0] >= 'a' && why[0] <= 'z') why[0] = static_cast<char>(why[0] - 'a' + 'A');
    if (!why.empty() && why.back() != '.') why += '.';
    return why;
}

std::string NoLiveOut(const std::string& why) {
    return "No sound device or sound server can be opened (" + why +
           "). Set QUIRNET_RENDER_DIR to a folder to render the song to a WAV file there instead.";
}

// In a terminal smaller than the page: that the song plays on and how to end it.
std::vector<std::vector<std::string>> SmallTerminalNote(const std::string& songName) {
    const std::string name = songName.substr(0, 12);
    return {
        {name + " is playing. Esc ends it.", "The page needs 80 x 25."},
        {name + " is playing.", "Esc ends it.", "The page needs 80 x 25."},
        {name + " plays.", "Esc ends it."},
        {name, "Esc: end"},
    };
}

int PlayRun(Run& run) {
    const char* renderDir = std::getenv(handoff::RenderFolderVariable);
    const bool render = renderDir && *renderDir;
    const SongKindRow& kind = RowOf(run.Args.Kind);
    // The terminal first: Esc and Ctrl-C are obeyed from here on, whatever the folder holds.
    run.Term.Open(kind.OwnScreen && !render);
    bool stopped = false;  // Esc or Ctrl-C broke off the names, a load or the output's set-up
    StopAsked stop = [&run, &stopped] { return stopped = stopped || run.Term.StopWaiting(); };
    run.Paths = ResolveSongPaths(run.Args, stop, true);
    if (!run.Paths.SongPath.empty()) StartSongName(run.Name, run.Paths.SongPath);
    if (run.Paths.Stopped) {
        if (run.Term.BreakWaiting()) EndByBreak(run);
        Leave(run);
        return 0;
    }
    if (run.Paths.SongPath.empty()) return Fail(run, "The song cannot be found.");
    if (!render) StartLiveOut();

    LoadOutcome loaded = kind.Load(run.Args.Kind, run.Paths.SongPath, run.Paths.BankPath, run.Paths.BankWord, stop);
    if (loaded.Stopped) {
        if (run.Term.BreakWaiting()) EndByBreak(run);
        Leave(run);
        return 0;
    }
    if (!loaded.Problem.empty() || !loaded.Loaded)
        return Fail(run, loaded.Problem.empty() ? "The song does not load." : loaded.Problem);
    run.Playing = std::move(loaded.Loaded);
    Song& song = *run.Playing;
    if (!loaded.Warning.empty() && !ShowBox(run, loaded.Warning, true)) EndByBreak(run);

    std::string why;
    const std::string wavName = render ? RenderName(run.Args.SongWord) : "";
    run.Out = render ? OpenWavOut(renderDir, wavName, why) : OpenLiveOut(why, stop);
    if (!run.Out) {
        if (render) return Fail(run, why);
        if (run.Term.BreakWaiting()) EndByBreak(run);
        if (stopped) {
            Leave(run);
            return 0;
        }
        return Fail(run, NoLiveOut(why));
    }
    const std::string passedOver = render ? "" : why;

    LoopIo io;
    if (run.Term.IsOpen()) {
        io.TakeKeys = [&run](KeyBatch& b) { run.Term.TakeKeys(b); };
        io.EscSettlesInMs = [&run] { return run.Term.EscSettlesInMs(); };
        io.KeyFd = run.Term.Fd();
        io.KeyWakeFd = run.Term.WakeFd();
    }
    io.Stop = stop;
    io.ListenerKeys = !render;
    std::optional<NowPlayingScreen> screen;
    // The name joins the page once it is known; the sound does not wait for it. Outside the
    // block below: the page's drawing, called all through the loop, keeps it.
    bool named = SongNameReady(run.Name) || !run.Paths.SongName.empty();
    if (run.Term.IsOpen() && run.Term.FullScreen()) {
        screen.emplace(song, named ? SongName(run) : std::string());
        screen->Start(run.Term.Page);
        run.Term.SetSizeNote(SmallTerminalNote(named ? SongName(run) : std::string()));
        // Shown again when nothing changed too: a resize is seen there, paused or not.
        io.Show = [&](const SongPosition& heard, const PlayStatus& status) {
            if (!named && SongNameReady(run.Name)) {
                named = true;
                screen->Rename(SongName(run));
                run.Term.SetSizeNote(SmallTerminalNote(SongName(run)));
            }
            if (screen->Draw(run.Term.Page, heard, status))
                run.Term.ShowPage();
            else
                run.Term.ShowAgain();
        };
        io.FrameMs = FrameMs;
        io.ScrollMost = screen->ScrollMost();
    }
    std::optional<AdlibScreen> shellScreen;
    if (run.Term.IsOpen() && !run.Term.FullScreen() && !render) {
        // The voices page names the song once its name is known (named, above); the sound
        // does not wait.
        shellScreen.emplace(song, named ? SongName(run) : std::string());
        shellScreen->Start(run.Term.Page);
        io.Show = [&](const SongPosition& heard, const PlayStatus& status) {
            if (!named && SongNameReady(run.Name)) {
                named = true;
                shellScreen->Rename(SongName(run));
            }
            const long long now = posix::tty::NowMs();
            switch (shellScreen->Draw(run.Term.Page, heard, status, now)) {
            case ScreenChange::Page: run.Term.ShowPage(); break;
            case ScreenChange::Answer:
                run.Term.ShowArea(AnswerColumn, AnswerRow, AnswerColumn + AnswerWidth - 1, AnswerRow);
                break;
            case ScreenChange::Nothing: break;
            }
            // The loop waits no longer than the screen asks: a wake a second while nothing moves.
            io.FrameMs = shellScreen->NextDrawInMs(now);
        };
        io.FrameMs = shellScreen->NextDrawInMs(posix::tty::NowMs());
    }

    LoopResult result = PlayLoop(song, *run.Out, io);
    // The shell's screen as it was, whatever page was up when the song ended.
    if (shellScreen && shellScreen->ShellPage(run.Term.Page)) run.Term.ShowPage();
    switch (result.End) {
    case LoopEnd::Break: EndByBreak(run);
    case LoopEnd::Esc: break;
    case LoopEnd::Failed:
        // A live output opens its stream with the first frames: nothing went out yet.
        if (!render && run.Out->Written() == 0)
            return Fail(run, NoLiveOut(passedOver.empty() ? result.Why : passedOver + "; " + result.Why));
        return Fail(run, Sentence(result.Why));
    case LoopEnd::Ended:
        if (result.Rendered == 0) return Fail(run, "The song holds no music.");
        if (!run.Out->Close(true, why)) {
            run.Out.reset();
            return Fail(run, why);
        }
        if (render) RenderNote(run, renderDir, wavName, run.Out->Written());
        break;
    }
    Leave(run);
    return 0;
}

}  // namespace

int RunPlayer(int argc, char** argv) {
    // The player ends with the shell that started it, also when the shell is gone already.
    pid_t parent = getppid();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) return 128 + SIGTERM;

    Run run;
    run.Args = ParseArgs(argc, argv);
    if (!run.Args.Error.empty()) {
        std::fprintf(stderr, "%s\n", dosname::ShownText(run.Args.Error).c_str());
        return 1;
    }
    try {
        return PlayRun(run);
    } catch (const std::bad_alloc&) {
        // What was being built is let go by now; the box needs little.
        run.Playing.reset();
        return Fail(run, "There is not enough memory for the song.");
    }
}

}  // namespace player

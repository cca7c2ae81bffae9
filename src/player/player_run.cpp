#include "player/player_run.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include <sys/prctl.h>
#include <unistd.h>

#include "player/screen/message_box.h"
#include "player/screen/now_playing.h"
#include "player/screen/page_draw.h"
#include "player/play_loop.h"
#include "player/player_args.h"
#include "player/player_terminal.h"
#include "player/song/song.h"
#include "player/song_kinds.h"
#include "player/song_paths.h"
#include "player/out/sound_out.h"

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
};

void Leave(Run& run) {
    std::string ignored;
    if (run.Out) run.Out->Close(false, ignored);
    run.Out.reset();
    EndLiveOut();
    run.Playing.reset();
    CloseTerminal(run.Term);
    if (!run.Notes.empty()) std::fputs(run.Notes.c_str(), stderr);
    run.Notes.clear();
}

// Draws a box over the page and shows it; the page as it was is given back.
BoxArea DrawBox(Run& run, const std::string& text, const std::string& ending, platform::Page& saved) {
    saved = run.Term.Page;
    if (run.Term.FullScreen) FillCells(run.Term.Page, 1, 1, platform::PageColumns, platform::PageRows, ' ', AttrBase);
    BoxArea box = DrawMessageBox(run.Term.Page, run.Paths.SongName, text, ending);
    ShowArea(run.Term, box.Column, box.Row, box.Column + box.Width - 1, box.Row + box.Height - 1);
    return box;
}

// The page under the box, whole again. Within the shell's screen (ROL and MUS) that is
// the box's area as the page started: the shell's cells when it handed its page down.
void UndrawBox(Run& run, const platform::Page& saved, const BoxArea& box) {
    run.Term.Page = saved;
    if (run.Term.FullScreen)
        ShowPage(run.Term);
    else
        ShowArea(run.Term, box.Column, box.Row, box.Column + box.Width - 1, box.Row + box.Height - 1);
}

// Shows text in a box, waits for a key and gives the page its previous state back in the
// box's place. True when the run may go on (false after Ctrl-C).
bool ShowBox(Run& run, const std::string& text, bool goesOn) {
    run.Notes += run.Args.Me + ": " + run.Paths.SongName + ": " + text + "\n";
    if (!run.Term.Open) return true;
    platform::Page saved;
    const BoxArea box = DrawBox(run, text, goesOn ? "Press a key to go on." : "Press a key.", saved);
    KeyEvent k = WaitForAnyKey(run.Term);
    UndrawBox(run, saved, box);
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
    if (!run.Term.Open) return;
    std::string text = "The song was written to " + folder + (folder.empty() || folder.back() == '/' ? "" : "/") + name +
                       " (" + ClockText(static_cast<double>(frames) / SampleRate) + ").";
    platform::Page saved;
    const BoxArea box = DrawBox(run, ToCp437(text), "", saved);
    KeyEvent k = WaitForAnyKey(run.Term, RenderNoteMs);
    UndrawBox(run, saved, box);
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

int PlayRun(Run& run) {
    const char* renderDir = std::getenv("QUIRNET_RENDER_DIR");
    const bool render = renderDir && *renderDir;
    const SongKindRow& kind = RowOf(run.Args.Kind);
    // The terminal first: Esc and Ctrl-C are obeyed from here on, whatever the folder holds.
    OpenTerminal(run.Term, kind.OwnScreen && !render);
    bool stopped = false;  // Esc or Ctrl-C broke off the names, a load or the output's set-up
    StopAsked stop = [&run, &stopped] { return stopped = stopped || StopWaiting(run.Term); };
    run.Paths = ResolveSongPaths(run.Args, stop);
    if (run.Paths.Stopped) {
        if (BreakWaiting(run.Term)) EndByBreak(run);
        Leave(run);
        return 0;
    }
    if (run.Paths.SongPath.empty()) return Fail(run, "The song cannot be found.");
    if (!render) StartLiveOut();

    LoadOutcome loaded = kind.Load(run.Args.Kind, run.Paths.SongPath, run.Paths.BankPath, run.Paths.BankWord, stop);
    if (loaded.Stopped) {
        if (BreakWaiting(run.Term)) EndByBreak(run);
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
        if (BreakWaiting(run.Term)) EndByBreak(run);
        if (stopped) {
            Leave(run);
            return 0;
        }
        return Fail(run, NoLiveOut(why));
    }
    const std::string passedOver = render ? "" : why;

    LoopIo io;
    if (run.Term.Open) {
        io.TakeKeys = [&run](KeyBatch& b) { TakeKeys(run.Term, b); };
        io.EscDelayMs = EscDelayMs(run.Term);
        io.KeyFd = TerminalFd(run.Term);
        io.KeyWakeFd = TerminalWakeFd(run.Term);
    }
    io.Stop = stop;
    io.ListenerKeys = !render;
    SongFacts facts;
    ModuleTexts texts;
    PatternText pattern;
    NowPlayingView view = NowPlayingView::Pattern;
    if (run.Term.Open && run.Term.FullScreen) {
        facts = song.Facts();
        texts = song.TextsOf();
        DrawNowPlayingFrame(run.Term.Page, run.Paths.SongName, facts, texts, view);
        io.Show = [&](const SongPosition& heard, const LoopStatus& status) {
            NowPlayingView wanted = status.OtherView ? NowPlayingView::Texts : NowPlayingView::Pattern;
            bool redrawn = wanted != view;
            if (redrawn) {
                view = wanted;
                DrawNowPlayingFrame(run.Term.Page, run.Paths.SongName, facts, texts, view);
            }
            // A pattern is formatted once, when it begins to be heard.
            if (view == NowPlayingView::Pattern && heard.Pattern != pattern.Pattern)
                pattern = song.FormatPatternOf(heard.Pattern, PatternCellColumns);
            PlayStatus shown{status.Paused, status.VolumePercent, std::nullopt};
            if (status.Sought) shown.SeekSeconds = heard.Seconds;
            if (DrawNowPlayingPosition(run.Term.Page, facts, heard, pattern, shown, view) || redrawn)
                ShowPage(run.Term);
        };
        io.FrameMs = FrameMs;
    }

    LoopResult result = PlayLoop(song, *run.Out, io);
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
        std::fprintf(stderr, "%s\n", run.Args.Error.c_str());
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

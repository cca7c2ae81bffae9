#include "shell/startup.h"

#include <cstdlib>

#include "catalogue/catalogue.h"
#include "catalogue/scan.h"
#include "catalogue/start_state.h"
#include "platform/platform.h"
#include "screen/shell_screen.h"
#include "screen/text_screen.h"
#include "shell/main_loop.h"

using platform::Sys;

Text<8> ProgramName(std::string_view programPath) {
    std::size_t cut = programPath.find_last_of("\\:");
    std::string_view file = cut == std::string_view::npos ? programPath : programPath.substr(cut + 1);
    return Text<8>(file.substr(0, file.find('.')));
}

void WriteHelpText() {
    LongText syntax("Syntax: ");
    syntax.Append(ProgramName(Sys().Args->ProgramPath()).View()).Append(" {Flags}");
    const std::string_view lines[] = {
        "",
        ShellTitle,
        AuthorCredit,
        "",
        RightsNotice,
        "",
        syntax.View(),
        "",
        "     +A | +a : Display  ADLIB Files        (eg. ROL/MUS)",
        "     -A | -a : Suppress ADLIB Files        (eg. ROL/MUS)",
        "     +T | +t : Display  TRAKBLASTER Files  (eg. MOD)",
        "     -T | -t : Suppress TRAKBLASTER Files  (eg. MOD)",
    };
    for (std::string_view line : lines) {
        WriteText(line);
        EndLine();
    }
}

namespace {

// An argument as it is compared: its first 79 characters, upper-cased.
PathText ArgumentText(std::size_t index) {
    PathText arg(Sys().Args->Arg(index));
    UpperCase(arg);
    return arg;
}

bool IsHelpRequest(const PathText& arg) { return arg == "?" || arg == "HELP"; }

}  // namespace

bool HelpRequested() {
    for (std::size_t i = 0; i < Sys().Args->ArgCount(); ++i)
        if (IsHelpRequest(ArgumentText(i))) return true;
    return false;
}

bool ReadCommandLine() {
    for (std::size_t i = 0; i < Sys().Args->ArgCount(); ++i) {
        PathText arg = ArgumentText(i);
        if (IsHelpRequest(arg)) {
            WriteHelpText();
            return true;
        }
        if (arg == "+A")
            ShellOptions.AdlibEnabled = true;
        else if (arg == "-A")
            ShellOptions.AdlibEnabled = false;
        else if (arg == "+T")
            ShellOptions.TrakEnabled = true;
        else if (arg == "-T")
            ShellOptions.TrakEnabled = false;
    }
    return false;
}

void HandleCtrlBreak() {
    Sys().Keys->DiscardKeys();
    // A terminal left raw on the alternate screen would be unusable: give it back first,
    // so the caret and C land at the user's own cursor.
    Sys().Video->HandBack();
    WriteText("^C");
    EndLine();
    Sys().Break->Terminate(255);
    // A virtual's [[noreturn]] does not bind its overrides, so the compiler cannot rely on
    // it; ending here also keeps a back end whose Terminate did return from going on.
    std::_Exit(255);
}

void ExitSequence() {
    SetCursorShape(CursorShapeKind::Normal);
    MoveCursor(1, StartRow);
    Sys().Files->ChangeDir(StartDir);
    RestoreScreen(StartScreen);
    ReleaseCatalogue(Head);
}

int ShellMain() {
    StartTextScreen();
    SetBreakHandler(HandleCtrlBreak);
    ShellOptions.AdlibEnabled = true;
    ShellOptions.TrakEnabled = true;
    MonoDisplay = DetectMonoDisplay();
    TakeStartAttr();
    StartRow = static_cast<std::uint8_t>(CursorRow());
    StartDir = Sys().Files->CurrentDir();
    CaptureScreen(StartScreen);
    if (ReadCommandLine()) return 0;
    DrawShellScreen();
    ResetBudget();
    BuildCatalogue(Head);
    Current = Head;
    WriteStatusHeadings();
    MainLoop();
    ExitSequence();
    Sys().Video->HandBack();
    return 0;
}

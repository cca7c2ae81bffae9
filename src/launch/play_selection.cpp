#include "launch/play_selection.h"

#include "catalogue/scan.h"
#include "catalogue/start_state.h"
#include "platform/platform.h"

using platform::Sys;

PathText PlayerPath;
ScreenSnapshot PlayerScreenSave;

namespace {

bool KindIs(const NameText& name, std::string_view kind) {
    return name.Length() >= 3 && name.View().substr(name.Length() - 3) == kind;
}

PathText BaseNameOf(const NameText& name) {
    return PathText(name.View().substr(0, name.Length() >= 4 ? name.Length() - 4 : 0));
}

// The interpreter named by comspec runs the tail; its outcome is not looked at.
void RunThroughInterpreter(const LongText& tail) {
    Sys().Run->RunProgram(PathText(EnvValue("comspec").View()), platform::TailText(tail.View()));
}

}  // namespace

LongText EnvValue(std::string_view name) {
    Text<31> wanted(name);
    UpperCase(wanted);
    platform::Environment& env = *Sys().Env;
    for (std::size_t i = 0; i < env.EntryCount(); ++i) {
        std::string_view entry = env.Entry(i);
        if (entry.size() > wanted.Length() && entry.substr(0, wanted.Length()) == wanted.View() &&
            entry[wanted.Length()] == '=')
            return LongText(entry.substr(wanted.Length() + 1));
    }
    return LongText();
}

void PlaySelection(const SampleEntry* entry) {
    platform::FileSystem& files = *Sys().Files;
    const NameText& name = entry->Name;

    if (ShellOptions.AdlibEnabled) {
        if (DirExists("c:\\adlib")) files.ChangeDir("c:\\adlib");
        if (FileExists("playrol.exe") && FileExists("play.exe")) {
            CurrentAttr = AttrTitle;
            MoveCursor(42, 5);
            WriteText("[ESC] to END ");
            MoveCursor(58, 5);
            WriteText("Now Playing Request...");
            EndLine();
            MoveCursor(8, CursorRow());
            Sys().Run->HandOverVectors();
            PathText baseName = BaseNameOf(name);
            if (KindIs(name, "ROL")) {
                PlayerPath = PathText(files.LocateFile("playrol.exe", EnvValue("path")).View());
                LongText tail(" /c ");
                tail.Append(PlayerPath).Append(" ").Append(baseName).Append(".rol > NUL");
                RunThroughInterpreter(tail);
            }
            if (KindIs(name, "MUS")) {
                PlayerPath = PathText(files.LocateFile("play.exe", EnvValue("path")).View());
                LongText tail(" /c ");
                tail.Append(PlayerPath).Append(" ").Append(baseName).Append(".mus ");
                tail.Append(baseName).Append(".snd > NUL");
                RunThroughInterpreter(tail);
            }
            Sys().Run->TakeBackVectors();
        }
        files.ChangeDir(StartDir);
    }

    if (ShellOptions.TrakEnabled) {
        if (DirExists("c:\\trakblas")) files.ChangeDir("c:\\trakblas");
        if (FileExists("trak.exe")) {
            Sys().Run->HandOverVectors();
            PathText baseName = BaseNameOf(name);
            if (KindIs(name, "MOD")) {
                CaptureScreen(PlayerScreenSave);
                PlayerPath = PathText(files.LocateFile("trak.exe", EnvValue("path")).View());
                LongText tail(" /c ");
                tail.Append(PlayerPath).Append(" ").Append(baseName).Append(".mod");
                RunThroughInterpreter(tail);
                RestoreScreen(PlayerScreenSave);
            }
            Sys().Run->TakeBackVectors();
        }
    }

    files.ChangeDir(StartDir);
    MoveCursor(42, 5);
    CurrentAttr = AttrTitle;
    WriteText("INSTRUCTIONS");
}

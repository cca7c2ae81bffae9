#include "catalogue/scan.h"

#include "catalogue/start_state.h"
#include "platform/platform.h"
#include "screen/text_screen.h"

using platform::Sys;

namespace {

struct ScanPass {
    std::string_view Pattern;
    std::string_view Label;  // 18 characters, the last a blank
    bool NeedsCompanion;     // a MUS song is useless without its timbre bank
};

constexpr ScanPass RolPass{"*.rol", "ADDING ROL FILES: ", false};
constexpr ScanPass MusPass{"*.mus", "ADDING MUS FILES: ", true};
constexpr ScanPass ModPass{"*.mod", "ADDING MOD FILES: ", false};

constexpr std::string_view AdlibDir = "c:\\adlib";
constexpr std::string_view TrakDir = "c:\\trakblas";
constexpr std::uint8_t EveryEntry = 0xFF;

void WritePaddedName(const NameText& name) {
    char padded[NameText::Capacity];
    for (std::size_t i = 0; i < NameText::Capacity; ++i) padded[i] = i < name.Length() ? name.Data[i] : ' ';
    WriteText(std::string_view(padded, NameText::Capacity));
}

void RunPass(const ScanPass& pass, SampleEntry*& head) {
    platform::FileSystem& files = *Sys().Files;
    platform::DirSearch search;
    platform::SearchMatch match;
    bool found = files.FindFirst(pass.Pattern, EveryEntry, search, match);
    while (found) {
        if (!HasRoom()) return;
        SampleEntry* entry = new SampleEntry;
        ChargeEntry();
        ShowFreeMemory();
        entry->Name = match.Name.View();
        entry->Size = match.Size;
        MoveCursor(42, 5);
        entry->Prev = nullptr;
        entry->Next = nullptr;
        // The entry holds all it needs from this match, so the next one may be fetched now.
        found = files.FindNext(search, match);
        WriteText(pass.Label);
        WritePaddedName(entry->Name);
        if (pass.NeedsCompanion && !FileExists(CompanionName(entry->Name.View()))) {
            delete entry;
            RefundEntry();
            continue;
        }
        if (head == nullptr)
            head = entry;
        else
            InsertSorted(entry, head);
    }
}

// Enters the kind's directory when it exists; otherwise the start directory is searched.
void EnterSoundDir(std::string_view path) {
    if (DirExists(path)) Sys().Files->ChangeDir(path);
}

}  // namespace

LongText CompanionName(std::string_view musName) {
    LongText companion(musName.substr(0, musName.size() >= 3 ? musName.size() - 3 : 0));
    companion.Append("snd");
    return companion;
}

void BuildCatalogue(SampleEntry*& head) {
    head = nullptr;
    if (ShellOptions.AdlibEnabled) {
        EnterSoundDir(AdlibDir);
        RunPass(RolPass, head);
        RunPass(MusPass, head);
        Sys().Files->ChangeDir(StartDir.View());
    }
    if (ShellOptions.TrakEnabled) {
        EnterSoundDir(TrakDir);
        RunPass(ModPass, head);
        Sys().Files->ChangeDir(StartDir.View());
    }
    NumberEntries(head);
}

bool FileExists(std::string_view name) {
    const LongText file(name);
    const PathText here = Sys().Files->CurrentDir();
    // A lookup, not a directory search: the scan's search in progress must stay intact.
    return !Sys().Files->LocateFile(file.View(), here.View()).Empty();
}

bool DirExists(std::string_view path) {
    platform::FileSystem& files = *Sys().Files;
    const LongText target(path);
    const PathText here = files.CurrentDir();
    const bool entered = files.ChangeDir(target.View());
    const bool returned = files.ChangeDir(here.View());
    return entered && returned;
}

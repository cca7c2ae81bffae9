// The kinds of song this program plays, one row each: the name it is started under, how it
// is started, where a song's bank lies, whether it draws a page of its own, and its loader.
// A new kind is its song's file and a row here.
#pragma once

#include <string>

#include "player/song/song.h"

namespace player {

enum class BankFrom {
    None,         // the song is whole by itself
    StandardBnk,  // STANDARD.BNK of the song's folder
    SecondWord,   // the second word, else the song's name with .SND
};

struct SongKindRow {
    SongKind Kind;
    const char* Program;  // the name it is started under, upper case, without ".EXE"
    const char* Usage;
    BankFrom Bank;
    bool OwnScreen;  // a page of its own; else it plays inside the shell's screen
    LoadOutcome (*Load)(SongKind kind, const std::string& songPath, const std::string& bankPath,
                        const std::string& bankWord, const StopAsked& stop);
};

// The row of the program named (upper case, with or without ".EXE"); null for no kind.
const SongKindRow* KindStartedAs(const std::string& program);
const SongKindRow& RowOf(SongKind kind);
// "playrol.exe SONG.ROL, play.exe SONG.MUS SONG.SND or trak.exe TUNE.MOD"
std::string AllUsages();

}  // namespace player

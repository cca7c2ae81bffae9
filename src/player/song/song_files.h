// The files a song is made of, found in the song's folder by their DOS names and read
// whole. Every open is O_NONBLOCK and checked to be a regular file first, so a FIFO or a
// device under a song's name never blocks the player. Nothing here writes a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace player {

using Bytes = std::vector<std::uint8_t>;

enum class FileProblem { None, Missing, NotRegular, Unreadable, TooLarge };

struct FileRead {
    FileProblem Problem = FileProblem::None;
    int Error = 0;  // errno of Unreadable
    Bytes Data;
};

// The largest song or bank read; real ones are far smaller.
constexpr std::size_t MaxSongBytes = 64u << 20;

FileRead ReadWhole(const std::string& hostPath);
// The box's text for a file that could not be read: what names it ("The song"), kind is
// what it is meant to be ("a song", "an instrument bank") for the one that is too large.
std::string ProblemOfFile(const FileRead& r, const std::string& what, const std::string& kind);

// The host path of the entry of folder whose host or DOS name is word (any case), or
// empty text when none is.
std::string FindByDosName(const std::string& folder, const std::string& word);

// The DOS name under which the shell lists the entry of a host path (its folder's other
// names decide the alias, worked out only as far as this one needs); the last part
// upper-cased when the folder cannot be read. Empty text when stop broke the work off.
std::string DosNameOf(const std::string& hostPath, const std::function<bool()>& stop = nullptr);
// The DOS name of the folder that holds a file (a backslash for the root), also when the path
// names no folder: the working folder's then.
std::string FolderDosName(const std::string& hostPath);

}  // namespace player

// The scan: the one writer of the catalogue. It fills and numbers the list from the sound
// directories of the enabled kinds, through the platform's files.
#pragma once

#include <string_view>

#include "catalogue/catalogue.h"
#include "platform/text.h"

void BuildCatalogue(SampleEntry*& head);
// Whether the current directory holds a file of that name (none of a folder's).
bool FileExists(std::string_view name);
// Whether the folder exists; every drive's current directory is left where it was.
bool DirExists(std::string_view path);
// The timbre bank a MUS song needs beside it: SONG.MUS gives SONG.snd.
LongText CompanionName(std::string_view musName);

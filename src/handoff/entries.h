// The names of the environment entries our programs hand each other (hand_off.h).
#pragma once

#include <string_view>

namespace handoff {

inline constexpr char FolderVariable[] = "QUIRNET_FOLDER";
inline constexpr char NamesVariable[] = "QUIRNET_NAMES";
inline constexpr char KeysVariable[] = "QUIRNET_KEYS";
inline constexpr char PageVariable[] = "QUIRNET_PAGE";
inline constexpr char ScreenVariable[] = "QUIRNET_SCREEN";
// The user's folder for the players' WAV files, handed on with a relative path made whole.
inline constexpr char RenderFolderVariable[] = "QUIRNET_RENDER_DIR";

// Whether an environment entry ("NAME=value") is one that only the shell writes (the names
// and folder, the keys, the page, the screen): one from elsewhere is never passed on.
bool IsHandOffEntry(std::string_view entry);
// Whether an entry ("NAME=value") is the variable's.
bool IsEntryOf(std::string_view entry, std::string_view variable);

}  // namespace handoff

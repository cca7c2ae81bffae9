// What the play loop reports to the screens besides the song's position: its state and the
// listener's choices, one record for every kind of song.
#pragma once

#include <optional>

namespace player {

// Tab turns the page between the main view and the song's names and message.
enum class PlayView { Main, Names };

struct PlayStatus {
    bool Paused = false;
    int VolumePercent = 100;
    std::optional<double> SoughtTo;  // where the last seek went, while that is worth showing
    PlayView View = PlayView::Main;
};

}  // namespace player

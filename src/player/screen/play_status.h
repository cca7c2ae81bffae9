// What the play loop reports to the screens besides the song's position: its state and the
// listener's choices, one record for every kind of song.
#pragma once

#include <optional>
#include <vector>

namespace player {

// Tab turns the page between the main view and the song's names and message; h, ? or F1
// show the help page over either, and any key takes it away again.
enum class PlayView { Main, Names, Help };

// What the last key acted on did, for a screen that answers each key in words.
enum class KeyDone {
    None,
    Muted,    // DoneChannel muted
    Unmuted,  // DoneChannel back
    Soloed,   // DoneChannel alone
    AllBack,  // every channel back after a solo
    Cursor,   // the cursor moved to DoneChannel
    LoopOn,
    LoopOff,
    FromStart,  // Home
    NoChannel,  // a mute key for a channel the song lacks (DoneChannel: the one asked for)
};

struct PlayStatus {
    bool Paused = false;
    int VolumePercent = 100;
    std::optional<double> SoughtTo;  // where the last seek went, while that is worth showing
    PlayView View = PlayView::Main;
    PlayView BehindHelp = PlayView::Main;  // the view the help page covers
    bool Looping = false;
    // The channels the song lets the listener mute (Song::MutableChannels), the cursor among
    // them (0 when there are none) and each one's state as the song reports it.
    int Channels = 0;
    int Cursor = 0;
    std::vector<bool> Muted;
    bool Soloed = false;  // s left the cursor's channel alone; s again brings all back
    int NamesScroll = 0;  // lines the names page is scrolled down by
    KeyDone Done = KeyDone::None;
    int DoneChannel = -1;
    unsigned DoneCount = 0;  // grows with every key acted on: a new answer to show
};

}  // namespace player

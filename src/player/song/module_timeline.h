// A module's sub-songs in a row, as one timeline of seconds. libopenmpt's own "all
// sub-songs" mode does not seek along that timeline (a seek lands in another sub-song, or
// past the end), so each sub-song is played with it selected in turn, and a place on the
// timeline is a sub-song and the seconds into it. The timeline is bounded as an AdLib
// song is: whatever a damaged module claims, at most MaxModuleSeconds of it play.
#pragma once

#include <vector>

struct openmpt_module;

namespace player {

constexpr double MaxModuleSeconds = 2 * 60 * 60;

struct ModuleTimeline {
    std::vector<double> Starts;  // per sub-song, where it begins on the timeline
    double Total = 0;            // what plays, bounded; 0: no music
};

// Reads every sub-song's length; leaves the first sub-song selected, at its start.
ModuleTimeline ReadTimeline(openmpt_module* module);

struct TimelinePlace {
    int Subsong = 0;
    double Seconds = 0;  // into that sub-song
};
// The place of seconds (within 0 .. Total) on the timeline.
TimelinePlace PlaceOnTimeline(const ModuleTimeline& timeline, double seconds);

}  // namespace player

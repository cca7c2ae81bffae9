#include "player/song/module_timeline.h"

#include <algorithm>
#include <cmath>

#include <libopenmpt/libopenmpt.h>

namespace player {

ModuleTimeline ReadTimeline(openmpt_module* m) {
    ModuleTimeline t;
    const int count = std::max(1, openmpt_module_get_num_subsongs(m));
    double at = 0;
    for (int i = 0; i < count; ++i) {
        if (!openmpt_module_select_subsong(m, i)) break;
        double length = openmpt_module_get_duration_seconds(m);
        if (!std::isfinite(length) || length < 0) length = 0;
        t.Starts.push_back(at);
        at += length;
        if (at >= MaxModuleSeconds) break;  // what follows never plays
    }
    t.Total = std::min(at, MaxModuleSeconds);
    if (t.Starts.empty()) t.Starts.push_back(0);
    openmpt_module_select_subsong(m, 0);
    return t;
}

TimelinePlace PlaceOnTimeline(const ModuleTimeline& t, double seconds) {
    // The last sub-song that begins at or before seconds (an empty one ends where it begins).
    auto after = std::upper_bound(t.Starts.begin(), t.Starts.end(), seconds);
    const int subsong = std::max(0, static_cast<int>(after - t.Starts.begin()) - 1);
    return {subsong, std::max(0.0, seconds - t.Starts[static_cast<std::size_t>(subsong)])};
}

}  // namespace player

// The module song: libopenmpt with all the module's sub-songs in a row (module_timeline),
// played once.
#include <algorithm>
#include <cmath>
#include <new>

#include <libopenmpt/libopenmpt.h>

#include "player/song/module_text.h"
#include "player/song/module_timeline.h"
#include "player/song/song.h"
#include "player/song/song_files.h"

namespace player {

namespace {

// Frames rendered at a time into the float buffer (small enough to stay in cache).
constexpr std::size_t Chunk = 1024;

std::string Metadata(openmpt_module* m, const char* key) {
    const char* v = openmpt_module_get_metadata(m, key);
    std::string s = v ? v : "";
    if (v) openmpt_free_string(v);
    return s;
}

class ModuleSong final : public Song {
public:
    explicit ModuleSong(openmpt_module* m)
        : Module(m), Mixed(2 * Chunk), Timeline(ReadTimeline(m)),
          TotalFrames(static_cast<std::uint64_t>(std::llround(Timeline.Total * SampleRate))) {}
    ~ModuleSong() override { openmpt_module_destroy(Module); }

    SongKind Kind() const override { return SongKind::Mod; }

    std::size_t Render(std::int16_t* out, std::size_t frames) override {
        std::size_t done = 0;
        while (!Finished && done < frames) {
            // The timeline's bound, and a sub-song's end: the next one starts.
            const std::uint64_t left = TotalFrames > Frame + done ? TotalFrames - Frame - done : 0;
            std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>({frames - done, Chunk, left}));
            std::size_t n = want ? openmpt_module_read_interleaved_float_stereo(Module, SampleRate, want, Mixed.data()) : 0;
            if (n == 0 && want && NextSubsong()) continue;
            if (n == 0) {
                Finished = true;
                break;
            }
            ToPcm16(Mixed.data(), out + 2 * done, 2 * n);
            done += n;
        }
        Frame += done;
        return done;
    }

    bool Ended() const override { return Finished; }

    SongFacts Facts() const override {
        SongFacts f;
        f.Title = Metadata(Module, "title");
        f.Format = Metadata(Module, "type_long");
        f.Channels = std::max(0, openmpt_module_get_num_channels(Module));
        f.Orders = std::max(0, openmpt_module_get_num_orders(Module));
        f.TotalSeconds = Timeline.Total;
        return f;
    }

    void Position(SongPosition& p) const override {
        p.Frame = std::min(Frame, TotalFrames);
        p.Seconds = std::min(static_cast<double>(p.Frame) / SampleRate, Timeline.Total);
        p.Order = openmpt_module_get_current_order(Module);
        p.Pattern = openmpt_module_get_current_pattern(Module);
        p.Row = openmpt_module_get_current_row(Module);
        p.Rows = openmpt_module_get_pattern_num_rows(Module, p.Pattern);
        int channels = std::max(0, openmpt_module_get_num_channels(Module));
        p.Levels.resize(static_cast<std::size_t>(channels));
        for (int c = 0; c < channels; ++c)
            p.Levels[static_cast<std::size_t>(c)] =
                std::clamp(openmpt_module_get_current_channel_vu_mono(Module, c), 0.0f, 1.0f);
    }

    bool Seek(double seconds, const StopAsked&) override {
        if (!std::isfinite(seconds)) return false;
        seconds = std::max(0.0, seconds);
        if (seconds >= Timeline.Total) {
            Frame = TotalFrames;
            Finished = true;
            return true;
        }
        // The sub-song that plays at seconds, and the start of its row that plays then.
        const TimelinePlace place = PlaceOnTimeline(Timeline, seconds);
        Subsong = place.Subsong;
        openmpt_module_select_subsong(Module, Subsong);
        double at = openmpt_module_set_position_seconds(Module, place.Seconds);
        if (!std::isfinite(at) || at < 0) at = openmpt_module_get_position_seconds(Module);
        if (!std::isfinite(at) || at < 0) at = 0;
        at += Timeline.Starts[static_cast<std::size_t>(Subsong)];
        Frame = std::min(TotalFrames, static_cast<std::uint64_t>(std::llround(at * SampleRate)));
        Finished = false;
        return true;
    }

    PatternText FormatPatternOf(int pattern, int columns) const override {
        return FormatPattern(Module, pattern, columns);
    }
    ModuleTexts TextsOf() const override { return ReadModuleTexts(Module); }

private:
    bool NextSubsong() {
        if (Subsong + 1 >= static_cast<int>(Timeline.Starts.size())) return false;
        return openmpt_module_select_subsong(Module, ++Subsong) != 0;
    }

    openmpt_module* Module;
    std::vector<float> Mixed;
    ModuleTimeline Timeline;
    std::uint64_t TotalFrames;
    int Subsong = 0;
    std::uint64_t Frame = 0;
    bool Finished = false;
};

}  // namespace

LoadOutcome LoadModuleSong(const std::string& songPath) {
    LoadOutcome out;
    try {
        FileRead s = ReadWhole(songPath);
        if (s.Problem != FileProblem::None) {
            out.Problem = ProblemOfFile(s, "The song", "a song");
            return out;
        }
        int error = 0;
        const char* message = nullptr;
        // A seek restores the notes that sound at the new place (not the library's default here).
        openmpt_module_initial_ctl ctls[] = {{"play.at_end", "stop"}, {"seek.sync_samples", "1"}, {nullptr, nullptr}};
        openmpt_module* m = openmpt_module_create_from_memory2(s.Data.data(), s.Data.size(), openmpt_log_func_silent,
                                                               nullptr, openmpt_error_func_ignore, nullptr, &error,
                                                               &message, ctls);
        if (message) openmpt_free_string(message);
        if (!m) {
            out.Problem = "The song does not load: it is damaged or not a module.";
            return out;
        }
        openmpt_module_set_repeat_count(m, 0);
        auto song = std::make_unique<ModuleSong>(m);
        if (song->Facts().TotalSeconds <= 0) {
            out.Problem = "The song holds no music.";
            return out;
        }
        out.Loaded = std::move(song);
    } catch (const std::bad_alloc&) {
        out.Loaded.reset();
        out.Problem = "There is not enough memory for the song.";
    }
    return out;
}

}  // namespace player

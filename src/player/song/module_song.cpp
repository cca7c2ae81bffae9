// The module song: libopenmpt with all the module's sub-songs in a row (module_timeline),
// played once or looped; its channels muted through the library's own interactive interface.
#include <algorithm>
#include <cmath>
#include <new>

#include <libopenmpt/libopenmpt.h>
#include <libopenmpt/libopenmpt_ext.h>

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
    explicit ModuleSong(openmpt_module_ext* ext)
        : Ext(ext),
          Module(openmpt_module_ext_get_module(ext)),
          Mixed(2 * Chunk),
          Timeline(ReadTimeline(Module)),
          TotalFrames(static_cast<std::uint64_t>(std::llround(Timeline.Total * SampleRate))) {
        Interactive =
            openmpt_module_ext_get_interface(Ext, LIBOPENMPT_EXT_C_INTERFACE_INTERACTIVE, &Calls, sizeof Calls) != 0 &&
            Calls.set_channel_mute_status && Calls.get_channel_mute_status;
    }
    ~ModuleSong() override { openmpt_module_ext_destroy(Ext); }

    SongKind Kind() const override { return SongKind::Mod; }

    std::size_t Render(std::int16_t* out, std::size_t frames) override {
        std::size_t done = 0;
        while (!Finished && done < frames) {
            // The timeline's bound (looping, the clock is set back before it), and a
            // sub-song's end: the next one starts.
            const std::uint64_t left = Looping ? Chunk : TotalFrames > Frame ? TotalFrames - Frame : 0;
            std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>({frames - done, Chunk, left}));
            std::size_t n =
                want ? openmpt_module_read_interleaved_float_stereo(Module, SampleRate, want, Mixed.data()) : 0;
            if (n == 0 && want && NextSubsong()) continue;
            if (n == 0) {
                Finished = true;
                break;
            }
            ToPcm16(Mixed.data(), out + 2 * done, 2 * n);
            done += n;
            Frame += n;
            if (Looping) ClockAfterTheEnd();
        }
        return done;
    }

    // Looping, the library goes on at the restart order, its clock running on past the
    // song's length. The clock is set back with the song: the restart's row is sought (the
    // place it went to) and what had played of it since is played again unheard, so that the
    // song is where it was, at a time of its own.
    void ClockAfterTheEnd() {
        const double total = Total();  // of the sub-song that loops, the last
        const double at = openmpt_module_get_position_seconds(Module);
        if (total <= 0 || !std::isfinite(at) || at <= total) return;
        const auto past =
            static_cast<std::size_t>(std::min(std::llround((at - total) * SampleRate), static_cast<long long>(Chunk)));
        const double restart =
            openmpt_module_set_position_order_row(Module, openmpt_module_get_current_order(Module), 0);
        for (std::size_t left = past; left > 0;) {
            std::size_t n = openmpt_module_read_interleaved_float_stereo(Module, SampleRate, left, Mixed.data());
            if (n == 0) break;
            left -= n;
        }
        Frame = static_cast<std::uint64_t>(std::llround(
                    (Timeline.Starts[static_cast<std::size_t>(Subsong)] + std::max(0.0, restart)) * SampleRate)) +
                past;
    }

    double Total() const {
        double total = openmpt_module_get_duration_seconds(Module);
        return std::isfinite(total) && total > 0 ? total : 0;
    }

    int MutableChannels() const override {
        return Interactive ? std::max(0, openmpt_module_get_num_channels(Module)) : 0;
    }
    void SetChannelMuted(int channel, bool muted) override {
        if (channel >= 0 && channel < MutableChannels()) Calls.set_channel_mute_status(Ext, channel, muted ? 1 : 0);
    }
    bool ChannelMuted(int channel) const override {
        return channel >= 0 && channel < MutableChannels() && Calls.get_channel_mute_status(Ext, channel) == 1;
    }
    // The library's own repeat: at the end of the last sub-song it goes on at its restart
    // position.
    void SetLooping(bool looping) override {
        Looping = looping;
        Repeat();
    }
    void Repeat() { openmpt_module_set_repeat_count(Module, Looping && Subsong + 1 >= SubsongCount() ? -1 : 0); }
    int SubsongCount() const { return static_cast<int>(Timeline.Starts.size()); }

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
        Repeat();
        double at = openmpt_module_set_position_seconds(Module, place.Seconds);
        if (!std::isfinite(at) || at < 0) at = openmpt_module_get_position_seconds(Module);
        if (!std::isfinite(at) || at < 0) at = 0;
        at += Timeline.Starts[static_cast<std::size_t>(Subsong)];
        Frame = std::min(TotalFrames, static_cast<std::uint64_t>(std::llround(at * SampleRate)));
        Finished = false;
        return true;
    }

    PatternText FormatPatternOf(int pattern, int firstChannel, int columns) const override {
        return FormatPattern(Module, pattern, firstChannel, columns);
    }
    ModuleTexts TextsOf() const override { return ReadModuleTexts(Module); }

private:
    bool NextSubsong() {
        if (Subsong + 1 >= SubsongCount() || !openmpt_module_select_subsong(Module, Subsong + 1)) return false;
        ++Subsong;
        Repeat();
        return true;
    }

    openmpt_module_ext* Ext;
    openmpt_module* Module;  // Ext's, not ours to destroy
    openmpt_module_ext_interface_interactive Calls{};
    bool Interactive = false;
    bool Looping = false;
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
        openmpt_module_ext* ext =
            openmpt_module_ext_create_from_memory(s.Data.data(), s.Data.size(), openmpt_log_func_silent, nullptr,
                                                  openmpt_error_func_ignore, nullptr, &error, &message, ctls);
        if (message) openmpt_free_string(message);
        if (!ext) {
            out.Problem = "The song does not load: it is damaged or not a module.";
            return out;
        }
        openmpt_module_set_repeat_count(openmpt_module_ext_get_module(ext), 0);
        auto song = std::make_unique<ModuleSong>(ext);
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

// The module song: libopenmpt with all the module's sub-songs in a row, played once or
// looped; its channels muted through the library's own interactive interface.
#include <algorithm>
#include <cmath>
#include <new>

#include <libopenmpt/libopenmpt.h>
#include <libopenmpt/libopenmpt_ext.h>

#include "player/song/module_text.h"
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
        : Ext(ext), Module(openmpt_module_ext_get_module(ext)), Mixed(2 * Chunk) {
        Interactive = openmpt_module_ext_get_interface(Ext, LIBOPENMPT_EXT_C_INTERFACE_INTERACTIVE, &Calls,
                                                       sizeof Calls) != 0 &&
                      Calls.set_channel_mute_status && Calls.get_channel_mute_status;
    }
    ~ModuleSong() override { openmpt_module_ext_destroy(Ext); }

    SongKind Kind() const override { return SongKind::Mod; }

    std::size_t Render(std::int16_t* out, std::size_t frames) override {
        std::size_t done = 0;
        while (!Finished && done < frames) {
            std::size_t want = std::min(frames - done, Chunk);
            std::size_t n = openmpt_module_read_interleaved_float_stereo(Module, SampleRate, want, Mixed.data());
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
        const double total = Total();
        const double at = openmpt_module_get_position_seconds(Module);
        if (total <= 0 || !std::isfinite(at) || at <= total) return;
        const auto past = static_cast<std::size_t>(std::min(std::llround((at - total) * SampleRate), static_cast<long long>(Chunk)));
        const double restart = openmpt_module_set_position_order_row(Module, openmpt_module_get_current_order(Module), 0);
        for (std::size_t left = past; left > 0;) {
            std::size_t n = openmpt_module_read_interleaved_float_stereo(Module, SampleRate, left, Mixed.data());
            if (n == 0) break;
            left -= n;
        }
        Frame = static_cast<std::uint64_t>(std::llround(std::max(0.0, restart) * SampleRate)) + past;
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
    // The library's own repeat: at the end it goes on at the module's restart position.
    void SetLooping(bool looping) override {
        Looping = looping;
        openmpt_module_set_repeat_count(Module, looping ? -1 : 0);
    }

    bool Ended() const override { return Finished; }

    SongFacts Facts() const override {
        SongFacts f;
        f.Title = Metadata(Module, "title");
        f.Format = Metadata(Module, "type_long");
        f.Channels = std::max(0, openmpt_module_get_num_channels(Module));
        f.Orders = std::max(0, openmpt_module_get_num_orders(Module));
        double total = openmpt_module_get_duration_seconds(Module);
        f.TotalSeconds = std::isfinite(total) && total > 0 ? total : 0;
        return f;
    }

    void Position(SongPosition& p) const override {
        p.Frame = Frame;
        p.Seconds = static_cast<double>(Frame) / SampleRate;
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
        double total = Facts().TotalSeconds;
        if (!std::isfinite(seconds)) return false;
        seconds = std::max(0.0, seconds);
        if (total > 0 && seconds >= total) {
            // The library would move to some other place for the very end: the song is over.
            Frame = static_cast<std::uint64_t>(std::llround(total * SampleRate));
            Finished = true;
            return true;
        }
        // The library moves to the start of the row that plays at seconds.
        double at = openmpt_module_set_position_seconds(Module, seconds);
        if (!std::isfinite(at) || at < 0) at = openmpt_module_get_position_seconds(Module);
        if (!std::isfinite(at) || at < 0) at = 0;
        Frame = static_cast<std::uint64_t>(std::llround(at * SampleRate));
        Finished = false;
        return true;
    }

    PatternText FormatPatternOf(int pattern, int firstChannel, int columns) const override {
        return FormatPattern(Module, pattern, firstChannel, columns);
    }
    ModuleTexts TextsOf() const override { return ReadModuleTexts(Module); }

private:
    openmpt_module_ext* Ext;
    openmpt_module* Module;  // Ext's, not ours to destroy
    openmpt_module_ext_interface_interactive Calls{};
    bool Interactive = false;
    bool Looping = false;
    std::vector<float> Mixed;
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
        openmpt_module_ext* ext = openmpt_module_ext_create_from_memory(
            s.Data.data(), s.Data.size(), openmpt_log_func_silent, nullptr, openmpt_error_func_ignore, nullptr, &error,
            &message, ctls);
        if (message) openmpt_free_string(message);
        if (!ext) {
            out.Problem = "The song does not load: it is damaged or not a module.";
            return out;
        }
        auto song = std::make_unique<ModuleSong>(ext);
        openmpt_module* m = openmpt_module_ext_get_module(ext);
        openmpt_module_set_repeat_count(m, 0);
        // Without this libopenmpt plays the first sub-song only.
        openmpt_module_select_subsong(m, -1);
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

// The module song through libopenmpt, all its sub-songs in a row.
#include <algorithm>
#include <cmath>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <libopenmpt/libopenmpt.h>

#include "player/song.h"
#include "player/song_files.h"

namespace player {

namespace {

// Frames the library renders at a time (small enough to stay in cache).
constexpr std::size_t ModuleChunk = 1024;

std::string Metadata(openmpt_module* m, const char* key) {
    const char* v = openmpt_module_get_metadata(m, key);
    std::string s = v ? v : "";
    if (v) openmpt_free_string(v);
    return s;
}

class ModuleSong final : public Song {
public:
    explicit ModuleSong(openmpt_module* m) : Module(m), Mixed(2 * ModuleChunk) {}
    ~ModuleSong() override { openmpt_module_destroy(Module); }

    SongKind Kind() const override { return SongKind::Mod; }
    bool Ended() const override { return Done; }

    std::size_t Render(std::int16_t* out, std::size_t frames) override {
        std::size_t done = 0;
        while (done < frames && !Done) {
            std::size_t want = std::min(frames - done, ModuleChunk);
            std::size_t n = openmpt_module_read_interleaved_float_stereo(Module, SampleRate, want, Mixed.data());
            if (n == 0) {
                Done = true;
                break;
            }
            ToPcm16(Mixed.data(), out + 2 * done, 2 * n);
            done += n;
        }
        FramesDone += done;
        return done;
    }

    SongFacts Facts() const override {
        SongFacts f;
        f.Title = Metadata(Module, "title");
        f.Format = Metadata(Module, "type_long");
        f.Channels = openmpt_module_get_num_channels(Module);
        f.Orders = openmpt_module_get_num_orders(Module);
        f.TotalSeconds = openmpt_module_get_duration_seconds(Module);
        return f;
    }

    void Position(SongPosition& p) const override {
        p.Frame = FramesDone;
        p.Order = openmpt_module_get_current_order(Module);
        p.Pattern = openmpt_module_get_current_pattern(Module);
        p.Row = openmpt_module_get_current_row(Module);
        p.Rows = openmpt_module_get_pattern_num_rows(Module, p.Pattern);
        p.Seconds = openmpt_module_get_position_seconds(Module);
        int channels = openmpt_module_get_num_channels(Module);
        p.Levels.resize(static_cast<std::size_t>(std::max(0, channels)));
        for (int c = 0; c < channels; ++c)
            p.Levels[static_cast<std::size_t>(c)] =
                std::clamp(openmpt_module_get_current_channel_vu_mono(Module, c), 0.0f, 1.0f);
    }

    bool Seek(double seconds, const StopAsked&) override {
        double at = openmpt_module_set_position_seconds(Module, std::isfinite(seconds) ? std::max(0.0, seconds) : 0);
        FramesDone = static_cast<std::uint64_t>(std::max(0.0, at) * SampleRate);
        Done = false;
        return true;
    }

private:
    openmpt_module* Module;
    std::vector<float> Mixed;
    std::uint64_t FramesDone = 0;
    bool Done = false;
};

}  // namespace

LoadOutcome LoadModuleSong(const std::string& songPath) {
    LoadOutcome out;
    FileRead s = ReadWhole(songPath);
    if (s.Problem != FileProblem::None) {
        out.Problem = ProblemOfFile(s, "The song", "a song");
        return out;
    }
    int error = 0;
    const char* message = nullptr;
    openmpt_module_initial_ctl ctls[] = {{"play.at_end", "stop"}, {nullptr, nullptr}};
    openmpt_module* m = openmpt_module_create_from_memory2(s.Data.data(), s.Data.size(), openmpt_log_func_silent,
                                                           nullptr, openmpt_error_func_ignore, nullptr, &error,
                                                           &message, ctls);
    if (message) openmpt_free_string(message);
    if (!m) {
        out.Problem = "The song does not load: it is damaged or not a module.";
        return out;
    }
    openmpt_module_set_repeat_count(m, 0);
    // Without this libopenmpt plays the first sub-song only.
    openmpt_module_select_subsong(m, -1);
    out.Loaded = std::make_unique<ModuleSong>(m);
    return out;
}

// libopenmpt's float output renders a fifth faster than its 16-bit one, whose conversion
// is scalar; this one takes eight samples a step (rounded to nearest, clipped).
void ToPcm16(const float* in, std::int16_t* out, std::size_t samples) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128 scale = _mm_set1_ps(32768.0f), low = _mm_set1_ps(-32768.0f), high = _mm_set1_ps(32767.0f);
    for (; i + 8 <= samples; i += 8) {
        __m128 a = _mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_loadu_ps(in + i), scale), low), high);
        __m128 b = _mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_loadu_ps(in + i + 4), scale), low), high);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(_mm_cvtps_epi32(a), _mm_cvtps_epi32(b)));
    }
#endif
    for (; i < samples; ++i)
        out[i] = static_cast<std::int16_t>(std::lrint(std::clamp(in[i] * 32768.0f, -32768.0f, 32767.0f)));
}

}  // namespace player

#include "player/song.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <libopenmpt/libopenmpt.h>
#include <adplug/mus.h>
#include <adplug/nemuopl.h>
#include <strings.h>
// rol.h compares instrument names with the DOS library's name for strcasecmp.
#define stricmp strcasecmp
#include <adplug/rol.h>
#undef stricmp

#include "dosnames/dos_folder.h"
#include "player/banks.h"

namespace player {

namespace {

std::string ProblemOfFile(const FileRead& r, const std::string& what) {
    switch (r.Problem) {
        case FileProblem::None: return {};
        case FileProblem::Missing: return what + " cannot be found.";
        case FileProblem::NotRegular: return what + " is not a regular file.";
        case FileProblem::TooLarge: return what + " is too large to be a song.";
        case FileProblem::Unreadable: break;
    }
    return what + " cannot be read: " + std::strerror(r.Error) + ".";
}

std::string Joined(const std::vector<std::string>& names) {
    std::string s;
    for (const std::string& n : names) s += (s.empty() ? "" : ", ") + n;
    return s;
}

// libadplug reads on past the end of a cut ROL file as if zeros followed and plays what it
// made of them, so the voices' sections are walked here first: all must be in the file.
bool RolIsWhole(const Bytes& b) {
    auto u16 = [&](std::size_t at) { return static_cast<unsigned>(b[at] | (b[at + 1] << 8)); };
    if (b.size() < 203 || u16(0) != 0 || u16(2) != 4) return false;
    int voices = b[53] == 1 ? 9 : 11;
    std::size_t at = 203 + 6ul * u16(201);
    for (int v = 0; v < voices; ++v) {
        at += 15;
        if (at + 2 > b.size()) return false;
        long last = static_cast<std::int16_t>(u16(at)), time = 0;
        at += 2;
        while (time < last) {
            if (at + 4 > b.size()) return false;
            long duration = static_cast<std::int16_t>(u16(at + 2));
            if (duration <= 0) return false;
            time += duration;
            at += 4;
        }
        for (std::size_t eventSize : {14u, 6u, 6u}) {
            at += 15;
            if (at + 2 > b.size()) return false;
            at += 2 + eventSize * u16(at);
            if (at > b.size()) return false;
        }
    }
    return true;
}

}  // namespace

LoadOutcome LoadAdlibSong(Song& song, SongKind kind, const std::string& songPath, const std::string& bankPath) {
    LoadOutcome out;
    FileRead s = ReadWhole(songPath);
    if (s.Problem != FileProblem::None) {
        out.Problem = ProblemOfFile(s, "The song");
        return out;
    }
    bool rol = kind == SongKind::Rol;
    const std::string loadProblem = "The song does not load: it is damaged or not a " + std::string(rol ? "ROL" : "MUS") + " song.";
    if (rol && !RolIsWhole(s.Data)) {
        out.Problem = loadProblem;
        return out;
    }
    std::string bankName = rol ? "STANDARD.BNK" : "The timbre bank " + DosNameOf(bankPath);
    if (bankPath.empty()) {
        out.Problem = rol ? "The instrument bank STANDARD.BNK is not in the song's folder."
                          : "The timbre bank cannot be found.";
        return out;
    }
    FileRead b = ReadWhole(bankPath);
    if (b.Problem != FileProblem::None) {
        out.Problem = ProblemOfFile(b, rol ? "The instrument bank STANDARD.BNK" : bankName);
        return out;
    }
    if (rol ? !IsBnk(b.Data) : !IsSnd(b.Data)) {
        out.Problem = rol ? "STANDARD.BNK is not an instrument bank." : bankName + " is not a timbre bank.";
        return out;
    }

    song.Kind = kind;
    song.Opl = new CNemuopl(SampleRate);
    song.Adlib = rol ? static_cast<CPlayer*>(new CrolPlayer(song.Opl)) : new CmusPlayer(song.Opl);
    FolderProvider files(tools::FolderOf(songPath));
    if (!rol) files.UseBankFor({"SND", "TIM"}, bankPath);
    // The song is named to the library by its own host name, so that its loader (which
    // looks at the extension) and the provider both find it.
    if (!song.Adlib->load(songPath, files)) {
        CloseSong(song);
        out.Problem = loadProblem;
        return out;
    }
    if (rol) {
        std::vector<std::string> used;
        for (unsigned i = 0; i < song.Adlib->getinstruments(); ++i) used.push_back(song.Adlib->getinstrument(i));
        std::vector<std::string> missing = MissingInstruments(used, BnkNames(b.Data));
        if (!missing.empty() && missing.size() == used.size()) {
            CloseSong(song);
            out.Problem = "STANDARD.BNK holds none of the song's instruments: " + Joined(missing) + ".";
            return out;
        }
        if (!missing.empty())
            out.Warning = "STANDARD.BNK lacks " + std::string(missing.size() == 1 ? "the instrument " : "these instruments: ") +
                          Joined(missing) + ". The song plays without them.";
    }
    // songlength() plays the song through on a silent chip and rewinds it.
    unsigned long ms = song.Adlib->songlength();
    song.LengthFrames = static_cast<std::uint64_t>(ms) * SampleRate / 1000;
    song.Adlib->rewind(0);
    song.Opl->init();
    song.Adlib->rewind(0);
    song.TickFramesLeft = 0;
    if (song.LengthFrames == 0) {
        CloseSong(song);
        out.Problem = "The song holds no music.";
    }
    return out;
}

LoadOutcome LoadModule(Song& song, const std::string& songPath) {
    LoadOutcome out;
    FileRead s = ReadWhole(songPath);
    if (s.Problem != FileProblem::None) {
        out.Problem = ProblemOfFile(s, "The song");
        return out;
    }
    int error = 0;
    const char* message = nullptr;
    openmpt_module_initial_ctl ctls[] = {{"play.at_end", "stop"}, {nullptr, nullptr}};
    song.Module = openmpt_module_create_from_memory2(s.Data.data(), s.Data.size(), openmpt_log_func_silent, nullptr,
                                                     openmpt_error_func_ignore, nullptr, &error, &message, ctls);
    if (message) openmpt_free_string(message);
    if (!song.Module) {
        out.Problem = "The song does not load: it is damaged or not a module.";
        return out;
    }
    song.Kind = SongKind::Mod;
    openmpt_module_set_repeat_count(song.Module, 0);
    // Without this libopenmpt plays the first sub-song only.
    openmpt_module_select_subsong(song.Module, -1);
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

void CloseSong(Song& song) {
    delete song.Adlib;
    delete song.Opl;
    if (song.Module) openmpt_module_destroy(song.Module);
    song.Adlib = nullptr;
    song.Opl = nullptr;
    song.Module = nullptr;
}

std::size_t RenderFrames(Song& song, std::int16_t* out, std::size_t frames) {
    if (song.Ended) return 0;
    if (song.Module) {
        std::size_t done = 0;
        song.Mixed.resize(2 * ModuleChunk);
        while (done < frames) {
            std::size_t want = std::min(frames - done, ModuleChunk);
            std::size_t n = openmpt_module_read_interleaved_float_stereo(song.Module, SampleRate, want, song.Mixed.data());
            if (n == 0) {
                song.Ended = true;
                break;
            }
            ToPcm16(song.Mixed.data(), out + 2 * done, 2 * n);
            done += n;
        }
        song.FramesDone += done;
        return done;
    }
    if (!song.Adlib) return 0;
    std::size_t done = 0;
    while (done < frames) {
        if (song.FramesDone >= song.LengthFrames) {
            song.Ended = true;
            break;
        }
        if (song.TickFramesLeft < 1) {
            if (!song.Adlib->update()) {
                song.Ended = true;
                break;
            }
            song.TickFramesLeft += SampleRate / static_cast<double>(song.Adlib->getrefresh());
        }
        std::uint64_t left = song.LengthFrames - song.FramesDone;
        std::size_t n = std::min<std::size_t>({frames - done, static_cast<std::size_t>(song.TickFramesLeft),
                                              static_cast<std::size_t>(left)});
        song.Opl->update(out + 2 * done, static_cast<int>(n));
        done += n;
        song.FramesDone += n;
        song.TickFramesLeft -= static_cast<double>(n);
    }
    return done;
}

namespace {

std::string Metadata(openmpt_module* m, const char* key) {
    const char* v = openmpt_module_get_metadata(m, key);
    std::string s = v ? v : "";
    if (v) openmpt_free_string(v);
    return s;
}

}  // namespace

ModuleFacts FactsOf(const Song& song) {
    ModuleFacts f;
    if (!song.Module) return f;
    f.Title = Metadata(song.Module, "title");
    f.Format = Metadata(song.Module, "type_long");
    f.Channels = openmpt_module_get_num_channels(song.Module);
    f.Orders = openmpt_module_get_num_orders(song.Module);
    f.TotalSeconds = openmpt_module_get_duration_seconds(song.Module);
    return f;
}

void PositionOf(const Song& song, ModulePosition& p) {
    if (!song.Module) return;
    p.Order = openmpt_module_get_current_order(song.Module);
    p.Pattern = openmpt_module_get_current_pattern(song.Module);
    p.Row = openmpt_module_get_current_row(song.Module);
    p.Rows = openmpt_module_get_pattern_num_rows(song.Module, p.Pattern);
    p.Seconds = openmpt_module_get_position_seconds(song.Module);
    int channels = openmpt_module_get_num_channels(song.Module);
    p.Levels.resize(static_cast<std::size_t>(std::max(0, channels)));
    for (int c = 0; c < channels; ++c)
        p.Levels[static_cast<std::size_t>(c)] = std::clamp(openmpt_module_get_current_channel_vu_mono(song.Module, c), 0.0f, 1.0f);
}

double LengthSeconds(const Song& song) {
    if (song.Module) return openmpt_module_get_duration_seconds(song.Module);
    return static_cast<double>(song.LengthFrames) / SampleRate;
}

}  // namespace player

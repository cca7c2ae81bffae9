// What one frame of trak.exe's screen costs, by the number of the module's channels: the
// page drawn (NowPlayingScreen::Draw, the pattern formatted when it begins) and brought to a
// terminal by the renderer (vt::Renderer::Frame), in CPU time and in bytes, for a frame every
// 50 ms of the song as the player draws them. The mixing is timed apart. Modules of its own:
// every channel a note on every row, its note, sample and effect changing from row to row.
//   quirnet-frame-bench [SECONDS]    (bench/run.sh --part trak runs it)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "platform/vt/renderer.h"
#include "player/screen/now_playing.h"
#include "player/song/song.h"

using namespace player;

namespace {

double CpuSeconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

std::vector<unsigned char> BusyMod(int channels) {
    std::vector<unsigned char> b(20, 0);
    auto put = [&b](unsigned v) { b.push_back(static_cast<unsigned char>(v)); };
    for (int s = 0; s < 31; ++s) {
        for (int i = 0; i < 22; ++i) put(s < 4 && i == 0 ? 'A' + s : 0);
        put(0), put(s < 4 ? 16 : 0), put(0), put(s < 4 ? 48 : 0), put(0), put(0), put(0), put(s < 4 ? 16 : 1);
    }
    put(8), put(0);
    for (int i = 0; i < 128; ++i) put(i < 8 ? static_cast<unsigned>(i % 4) : 0);
    std::string tag = channels == 4 ? "M.K." : channels < 10 ? std::to_string(channels) + "CHN" : std::to_string(channels) + "CH";
    for (char c : tag) put(static_cast<unsigned char>(c));
    const unsigned periods[12] = {428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226};
    for (int p = 0; p < 4; ++p)
        for (int r = 0; r < 64; ++r)
            for (int c = 0; c < channels; ++c) {
                const unsigned period = periods[(r + c + p) % 12], sample = (r + c) % 4 + 1;
                put((sample & 0x10) | (period >> 8)), put(period & 0xFF), put(((sample & 0x0F) << 4) | 0x0A), put((r * 7 + c) & 0xFF);
            }
    for (int s = 0; s < 4; ++s)
        for (int i = 0; i < 32; ++i) put(static_cast<unsigned>((i * (8 + s * 4)) & 0xFF));
    return b;
}

std::string Caps(const std::string&, int row, int column) { return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H"; }

struct Cost {
    double FrameUs = 0, MixUs = 0, Bytes = 0;
};

Cost Measure(int channels, double seconds) {
    const std::string path = "/tmp/quirnet-frame-bench-" + std::to_string(channels) + ".mod";
    const auto bytes = BusyMod(channels);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    LoadOutcome loaded = LoadModuleSong(path);
    std::remove(path.c_str());
    if (!loaded.Loaded) {
        std::fprintf(stderr, "quirnet-frame-bench: %s\n", loaded.Problem.c_str());
        std::exit(1);
    }
    Song& song = *loaded.Loaded;
    vt::TermCaps caps;
    caps.Cup = "cup";
    caps.Clear = "\x1b[2J";
    caps.WithParameters = Caps;
    vt::Renderer renderer(caps);
    NowPlayingScreen screen(song, "BUSY.MOD");
    platform::Page page{};
    screen.Start(page);
    PlayStatus status;
    status.Channels = song.MutableChannels();
    status.Muted.assign(static_cast<std::size_t>(status.Channels), false);
    std::vector<std::int16_t> pcm(2 * 1024);
    std::string out;
    Cost cost;
    const int frames = static_cast<int>(seconds * 20);
    SongPosition at;
    for (int f = 0; f < frames && !song.Ended(); ++f) {
        double t = CpuSeconds();
        for (int k = 0; k < 2400 / 1024 + 1; ++k) song.Render(pcm.data(), k < 2 ? 1024 : 352);
        song.Position(at);
        cost.MixUs += CpuSeconds() - t;
        t = CpuSeconds();
        out.clear();
        if (screen.Draw(page, at, status) || f == 0) renderer.Frame(page, vt::CursorState{}, vt::Region{}, out);
        cost.FrameUs += CpuSeconds() - t;
        cost.Bytes += static_cast<double>(out.size());
    }
    cost.FrameUs = cost.FrameUs / frames * 1e6;
    cost.MixUs = cost.MixUs / frames * 1e6;
    cost.Bytes /= frames;
    return cost;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 20;
    std::printf("trak.exe's frame by channels (%.0f s of each song, a frame each 50 ms)\n", seconds);
    std::printf("%-10s %14s %14s %16s\n", "channels", "frame, us", "bytes/frame", "mixing, us");
    Cost four;
    for (int channels : {4, 8, 16, 32}) {
        Cost c = Measure(channels, seconds);
        if (channels == 4) four = c;
        std::printf("%-10d %14.1f %14.0f %16.1f\n", channels, c.FrameUs, c.Bytes, c.MixUs);
        if (channels == 32)
            std::printf("32 / 4: frame CPU %.2fx, bytes %.2fx (goal: at most 1.5x each): %s\n", c.FrameUs / four.FrameUs,
                        c.Bytes / four.Bytes,
                        c.FrameUs <= 1.5 * four.FrameUs && c.Bytes <= 1.5 * four.Bytes ? "met" : "NOT met");
    }
    return 0;
}

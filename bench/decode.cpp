// The libraries' own speed: a bare decode loop rendering to memory, nothing else.
//
//   decode mod FILE [float]     libopenmpt, every sub-song, no repeat, 48 kHz stereo 16-bit
//                               (or float), 1024 frames a call
//   decode rol|mus FILE         libadplug with Nuked OPL3 (one chip) at 48 kHz, ticks as the
//                               player's refresh rate asks, until update() ends or the
//                               song's length has passed; banks found beside the song by
//                               libadplug's own file provider
//
// Prints "<song seconds> <wall seconds> <times real time> <lead-in seconds>" for the render
// alone (loading and the length pass are not in it); the lead-in is where the first sample
// louder than 1/128 of full scale lies, so that a live "first sound" can be told from the
// song's own silence at its start.
#include <strings.h>
// rol.h compares instrument names with the DOS spelling of strcasecmp.
#define stricmp strcasecmp
#include <adplug/mus.h>
#include <adplug/nemuopl.h>
#include <adplug/rol.h>
#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

constexpr int Rate = 48000;
constexpr int Block = 1024;

double Now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Keeps the compiler from dropping a render whose result nothing reads.
volatile long Sink;

constexpr int Loud = 256;
double FirstLoud = -1;

template <typename T>
void Listen(const T* pcm, std::size_t frames, double at, double scale) {
    if (FirstLoud >= 0) return;
    for (std::size_t i = 0; i < 2 * frames; ++i)
        if (pcm[i] * scale > Loud || pcm[i] * scale < -Loud) {
            FirstLoud = at + static_cast<double>(i / 2);
            return;
        }
}

int Report(double frames, double seconds) {
    double song = frames / Rate;
    std::printf("%.3f %.4f %.1f %.4f\n", song, seconds, seconds > 0 ? song / seconds : 0.0,
                FirstLoud < 0 ? -1.0 : FirstLoud / Rate);
    return 0;
}

int Module(const char* path, bool useFloat) {
    std::ifstream f(path, std::ios::binary);
    std::vector<char> data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    openmpt_module_initial_ctl ctls[] = {{"play.at_end", "stop"}, {nullptr, nullptr}};
    openmpt_module* m = openmpt_module_create_from_memory2(data.data(), data.size(), openmpt_log_func_silent, nullptr,
                                                           openmpt_error_func_ignore, nullptr, nullptr, nullptr, ctls);
    if (!m) {
        std::fprintf(stderr, "decode: %s does not load\n", path);
        return 1;
    }
    openmpt_module_set_repeat_count(m, 0);
    openmpt_module_select_subsong(m, -1);
    std::vector<std::int16_t> pcm(2 * Block);
    std::vector<float> pcmFloat(2 * Block);
    double frames = 0;
    double start = Now();
    for (;;) {
        std::size_t n = useFloat ? openmpt_module_read_interleaved_float_stereo(m, Rate, Block, pcmFloat.data())
                                 : openmpt_module_read_interleaved_stereo(m, Rate, Block, pcm.data());
        if (n == 0) break;
        if (useFloat) Listen(pcmFloat.data(), n, frames, 32767.0);
        else Listen(pcm.data(), n, frames, 1.0);
        frames += static_cast<double>(n);
        Sink = Sink + (useFloat ? static_cast<long>(pcmFloat[0] * 100) : pcm[0]);
    }
    double seconds = Now() - start;
    openmpt_module_destroy(m);
    return Report(frames, seconds);
}

int Adlib(const char* path, bool rol) {
    CNemuopl opl(Rate);
    CPlayer* p = rol ? static_cast<CPlayer*>(new CrolPlayer(&opl)) : new CmusPlayer(&opl);
    CProvider_Filesystem files;
    if (!p->load(path, files)) {
        std::fprintf(stderr, "decode: %s does not load\n", path);
        return 1;
    }
    double length = static_cast<double>(p->songlength()) * Rate / 1000.0;
    p->rewind(0);
    opl.init();
    p->rewind(0);
    std::vector<short> pcm(2 * Block);
    double frames = 0, tickLeft = 0;
    double start = Now();
    while (frames < length) {
        if (tickLeft < 1) {
            if (!p->update()) break;
            tickLeft += Rate / static_cast<double>(p->getrefresh());
        }
        int n = static_cast<int>(std::min({static_cast<double>(Block), tickLeft, length - frames}));
        if (n < 1) n = 1;
        opl.update(pcm.data(), n);
        Listen(pcm.data(), static_cast<std::size_t>(n), frames, 1.0);
        frames += n;
        tickLeft -= n;
        Sink = Sink + pcm[0];
    }
    double seconds = Now() - start;
    delete p;
    return Report(frames, seconds);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "mod") == 0) return Module(argv[2], argc > 3 && std::strcmp(argv[3], "float") == 0);
    if (argc == 3 && std::strcmp(argv[1], "rol") == 0) return Adlib(argv[2], true);
    if (argc == 3 && std::strcmp(argv[1], "mus") == 0) return Adlib(argv[2], false);
    std::fprintf(stderr, "usage: decode mod FILE [float] | decode rol|mus FILE\n");
    return 2;
}

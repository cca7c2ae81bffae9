// The AdLib songs' own figures, side by side in one run: each emulator's cost (ms of one core
// per second of song) and level against Nuked; the level of the first 150 ms after a seek
// against the render of the song at that place; the work of a seek and of a mute's new render
// of what the output holds (the player's part of "heard within 50 ms" and "within 20 ms").
//   quirnet-adlib-bench [--runs N]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "player/song/song.h"
#include "songs.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int Rate = player::SampleRate;

struct Emulator {
    const char* Name;
    player::OplEmulator Which;
} const Emulators[] = {{"nuked", player::OplEmulator::Nuked},
                       {"woody", player::OplEmulator::Woody},
                       {"ken", player::OplEmulator::Ken},
                       {"satoh", player::OplEmulator::Satoh}};

// Forty seconds of a melody over a bass that holds its notes for seconds.
songgen::Tune LongNotes() {
    songgen::Tune t;
    t.Instrument = 0;
    const int melody[] = {3, 5, 2, 7, 4, 6, 3, 2, 5, 8, 4, 3, 6, 2, 7};
    const int bass[] = {11, 17, 13, 21, 10, 19, 14, 15};
    for (int total = 0, i = 0; total < 200; total += melody[i % 15], ++i)
        t.Melody.push_back({60 + (i * 7) % 12, std::min(melody[i % 15], 200 - total)});
    for (int total = 0, i = 0; total < 200; total += bass[i % 8], ++i)
        t.Bass.push_back({36 + (i * 5) % 12, std::min(bass[i % 8], 200 - total)});
    t.StepCount = 200;
    return t;
}

std::string Folder;

std::string Put(const std::string& name, const songgen::Bytes& b) {
    std::string path = Folder + "/" + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<long>(b.size()));
    return path;
}

std::unique_ptr<player::Song> Load(bool rol, player::OplEmulator chip) {
    const songgen::Tune tune = LongNotes();
    std::string song = rol ? Put("LONG.ROL", songgen::MakeRol(tune)) : Put("LONG.MUS", songgen::MakeMus(tune, "Long"));
    std::string bank = rol ? Put("STANDARD.BNK", songgen::MakeBnk()) : Put("LONG.SND", songgen::MakeSnd());
    player::LoadOutcome out = player::LoadAdlibSong(rol ? player::SongKind::Rol : player::SongKind::Mus, song, bank,
                                                    {}, {}, chip);
    if (!out.Loaded) {
        std::fprintf(stderr, "adlib bench: %s\n", out.Problem.c_str());
        std::exit(2);
    }
    return std::move(out.Loaded);
}

double Rms(const std::vector<std::int16_t>& pcm, std::size_t from, std::size_t frames) {
    double sum = 0;
    std::size_t end = std::min(pcm.size() / 2, from + frames);
    for (std::size_t i = 2 * from; i < 2 * end; ++i) sum += static_cast<double>(pcm[i]) * pcm[i];
    return end > from ? std::sqrt(sum / (2.0 * static_cast<double>(end - from))) / 32768 : 0;
}

double CpuMs() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

std::vector<std::int16_t> RenderWhole(player::Song& song) {
    const auto frames = static_cast<std::size_t>(song.Facts().TotalSeconds * Rate);
    std::vector<std::int16_t> pcm(2 * frames);
    std::size_t done = 0;
    while (done < frames) {
        std::size_t n = song.Render(pcm.data() + 2 * done, std::min<std::size_t>(4800, frames - done));
        if (n == 0) break;
        done += n;
    }
    pcm.resize(2 * done);
    return pcm;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 3;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    char tmp[] = "/tmp/quirnet-adlib-bench-XXXXXX";
    if (!mkdtemp(tmp)) return 2;
    Folder = tmp;

    std::printf("AdLib emulators (QUIRNET_OPL), a 40 s ROL of our own, %d runs: ms of one core per second of "
                "song (median, min-max), level of the whole render against nuked\n", runs);
    std::printf("  %-6s %-22s %-14s\n", "", "ms per s of song", "level vs nuked");
    double nukedRms = 0, nukedMs = 0, woodyMs = 0;
    for (const Emulator& e : Emulators) {
        std::vector<double> costs;
        double rms = 0;
        for (int r = 0; r < runs; ++r) {
            auto song = Load(true, e.Which);
            const double seconds = song->Facts().TotalSeconds;
            double c0 = CpuMs();
            std::vector<std::int16_t> pcm = RenderWhole(*song);
            costs.push_back((CpuMs() - c0) / seconds);
            rms = Rms(pcm, 0, pcm.size() / 2);
        }
        if (e.Which == player::OplEmulator::Nuked) nukedRms = rms, nukedMs = Median(costs);
        if (e.Which == player::OplEmulator::Woody) woodyMs = Median(costs);
        std::printf("  %-6s %5.2f (%5.2f-%5.2f)    %+5.1f dB\n", e.Name, Median(costs),
                    *std::min_element(costs.begin(), costs.end()), *std::max_element(costs.begin(), costs.end()),
                    20 * std::log10(rms / nukedRms));
    }

    std::printf("\nAfter a seek (Left, Right, PgUp, PgDn, Home to 13 places), the first 150 ms against the "
                "render there; the seek's own work\n");
    std::printf("  %-10s %-18s %-18s %-22s\n", "", "worst |level| dB", "median |dB|", "seek work ms med (max)");
    double worstAll = 0, seekMax = 0;
    for (bool rol : {true, false})
        for (const Emulator& e : {Emulators[0], Emulators[1]}) {
            auto song = Load(rol, e.Which);
            const std::vector<std::int16_t> whole = RenderWhole(*song);
            std::vector<double> dbs, works;
            std::vector<std::int16_t> heard(2 * Rate * 15 / 100);
            for (double at : {0.0, 2.2, 5.0, 7.3, 9.9, 12.5, 15.1, 17.7, 20.0, 24.4, 28.8, 33.3, 36.6}) {
                double w0 = CpuMs();
                song->Seek(at, {});
                works.push_back(CpuMs() - w0);
                song->Render(heard.data(), heard.size() / 2);
                double want = Rms(whole, static_cast<std::size_t>(at * Rate), heard.size() / 2);
                double got = Rms(heard, 0, heard.size() / 2);
                if (want > 0.001) dbs.push_back(std::fabs(20 * std::log10(got / want)));
            }
            double worst = *std::max_element(dbs.begin(), dbs.end());
            double workMax = *std::max_element(works.begin(), works.end());
            worstAll = std::max(worstAll, worst);
            seekMax = std::max(seekMax, workMax);
            std::printf("  %s %-6s %6.2f             %6.2f             %6.1f (%.1f)\n", rol ? "ROL" : "MUS", e.Name,
                        worst, Median(dbs), Median(works), workMax);
        }

    std::printf("\nA mute (or loop) renders what the output holds again from the frame heard, 750 ms behind "
                "what was rendered: the song's work for it\n");
    double muteMax = 0;
    for (const Emulator& e : {Emulators[0], Emulators[1]}) {
        auto song = Load(true, e.Which);
        std::vector<std::int16_t> pcm(2 * 4800);
        std::vector<double> works;
        for (int i = 0; i < 20; ++i) {
            for (int k = 0; k < 10; ++k) song->Render(pcm.data(), 4800);  // a second on
            player::SongPosition p;
            song->Position(p);
            double w0 = CpuMs();
            song->SetChannelMuted(0, i % 2 == 0);
            // The frame heard falls anywhere between two of the chip's kept states.
            song->Seek(p.Seconds - 0.75 - 0.0047 * (i % 11), {});
            works.push_back(CpuMs() - w0);
            if (p.Seconds > 35) song->Seek(0, {});
        }
        double workMax = *std::max_element(works.begin(), works.end());
        if (e.Which == player::OplEmulator::Nuked) muteMax = workMax;
        std::printf("  %-6s %.2f ms median, %.2f ms max\n", e.Name, Median(works), workMax);
    }

    std::printf("\nGoals (the live halves are in the player benchmark and the listening tests):\n");
    std::printf("  [%s] after any seek the first 150 ms within 3 dB of the render: worst %.2f dB\n",
                worstAll <= 3 ? "met    " : "NOT MET", worstAll);
    // What is heard when also waits on the sound server: these are the player's own shares.
    std::printf("  [info   ] a seek's own work, of the 50 ms it is to be heard within: at most %.1f ms\n", seekMax);
    std::printf("  [info   ] a mute's new render, of the 20 ms it is to be heard within (nuked): at most %.2f ms\n",
                muteMax);
    std::printf("  [%s] QUIRNET_OPL=woody at a quarter of nuked's CPU or less: %.2f vs %.2f ms = %.2f\n",
                woodyMs <= nukedMs / 4 ? "met    " : "NOT MET", woodyMs, nukedMs, woodyMs / nukedMs);
    std::string rm = std::string(tmp);
    for (const char* f : {"LONG.ROL", "LONG.MUS", "STANDARD.BNK", "LONG.SND"}) unlink((rm + "/" + f).c_str());
    rmdir(tmp);
    return 0;
}

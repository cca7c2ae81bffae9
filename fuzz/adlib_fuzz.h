// What the song fuzz targets share: the input written out as the files a load reads, the
// song rendered, shown in every view of its page and sought everywhere, with the gains.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "platform/platform.h"
#include "player/out/gain_replay.h"
#include "player/screen/now_playing.h"
#include "player/screen/voices_page.h"
#include "player/song/song.h"

namespace fuzzsong {

// A folder of this process's own, made once and removed with its files at exit.
struct OwnFolder {
    std::string Path;
    std::vector<std::string> Files;
    OwnFolder() {
        char name[] = "/tmp/quirnet-fuzz-XXXXXX";
        if (!mkdtemp(name)) std::abort();
        Path = name;
    }
    ~OwnFolder() {
        for (const std::string& f : Files) unlink(f.c_str());
        rmdir(Path.c_str());
    }
};
inline OwnFolder& Own() {
    static OwnFolder folder;
    return folder;
}
inline const std::string& Folder() { return Own().Path; }

inline std::string Put(const std::string& name, const std::uint8_t* data, std::size_t size) {
    std::string path = Folder() + "/" + name;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) std::abort();
        done += static_cast<std::size_t>(n);
    }
    close(fd);
    std::vector<std::string>& files = Own().Files;
    if (std::find(files.begin(), files.end(), path) == files.end()) files.push_back(path);
    return path;
}

// The input as a song and its bank: a 16-bit little-endian song size, the song, the bank.
struct Split {
    const std::uint8_t* Song;
    std::size_t SongSize;
    const std::uint8_t* Bank;
    std::size_t BankSize;
};
inline bool SplitInput(const std::uint8_t* data, std::size_t size, Split& s) {
    if (size < 2) return false;
    std::size_t songSize = data[0] | (data[1] << 8);
    if (songSize > size - 2) return false;
    s = {data + 2, songSize, data + 2 + songSize, size - 2 - songSize};
    return true;
}

// No control byte, within its bound: what the screens may show of a song's texts.
inline void CheckShown(const std::string& text, std::size_t bound) {
    if (text.size() > bound) std::abort();
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();
}

// The now-playing page in every view, with the loop's states at their edges; the frame and
// the bottom line stay where they belong.
inline void DrawEveryView(player::Song& song, const player::SongPosition& at) {
    player::NowPlayingScreen screen(song, "SONG.MOD");
    platform::Page page{};
    screen.Start(page);
    const int most = screen.ScrollMost();
    if (most < 0) std::abort();
    for (player::PlayView view : {player::PlayView::Main, player::PlayView::Names, player::PlayView::Help}) {
        for (int k = 0; k < 3; ++k) {
            player::PlayStatus status;
            status.View = view;
            status.BehindHelp = k == 1 ? player::PlayView::Names : player::PlayView::Main;
            status.Paused = k == 1;
            status.Looping = k == 2;
            status.VolumePercent = k * 50;
            status.NamesScroll = k == 0 ? 0 : k == 1 ? most : most + 7;
            status.Channels = song.MutableChannels();
            status.Cursor = k == 2 ? std::max(0, status.Channels - 1) : 0;
            status.Muted.assign(static_cast<std::size_t>(status.Channels), k == 1);
            if (k == 2) status.SoughtTo = at.Seconds;
            screen.Draw(page, at, status);
            if (page.At(1, 1).Char == 0 || page.At(platform::PageColumns, platform::PageRows).Char == 0) std::abort();
        }
    }
}

// One render after each move: within its frames, none past the sentinel, none once ended;
// the position a screen shows stays a number within the song.
inline void RenderChecked(player::Song& song, std::vector<std::int16_t>& pcm, double total) {
    const std::size_t frames = (pcm.size() - 2) / 2;
    std::size_t n = song.Render(pcm.data(), frames);
    if (n > frames || pcm.back() != 0x5A5A || pcm[pcm.size() - 2] != 0x5A5A) std::abort();
    if (n < frames && !song.Ended()) std::abort();
    player::SongPosition p;
    song.Position(p);
    if (!std::isfinite(p.Seconds) || p.Seconds < 0) std::abort();
    if (total > 0 && p.Seconds > total + 1.0) std::abort();
    // The player's own gain: 100 % leaves the sound as it is, 0 % silences it, none louder.
    std::vector<std::int16_t> scaled(pcm.begin(), pcm.begin() + 2 * static_cast<std::ptrdiff_t>(n));
    for (int gain : {100, 37, 1, 0}) {
        std::vector<std::int16_t> out = scaled;
        player::ApplyGain(out.data(), out.size(), gain);
        for (std::size_t i = 0; i < out.size(); ++i) {
            if (std::abs(static_cast<int>(out[i])) > std::abs(static_cast<int>(scaled[i]))) std::abort();
            if (gain == 100 && out[i] != scaled[i]) std::abort();
            if (gain == 0 && out[i] != 0) std::abort();
        }
    }
}

// Renders about a second, shows its texts and every view of its page, seeks to every kind
// of place (half a second, NaN, the infinities, before the start, 0, the end and past it),
// rendering after each, and once looped.
// The AdLib players' voices page and the muting of each voice, whatever the song's names.
inline void DrawVoices(player::Song& song, const player::SongPosition& at) {
    player::PlayStatus status;
    status.Channels = song.MutableChannels();
    if (status.Channels < 0 || status.Channels > 11) std::abort();
    status.Muted.assign(static_cast<std::size_t>(status.Channels), true);
    for (int c = 0; c <= status.Channels; ++c) song.SetChannelMuted(c, c % 2 == 0);
    platform::Page page{};
    player::DrawVoicesPage(page, "SONG.ROL", song.Facts(), at, status, "Voice 1 off");
    if (page.At(1, 1).Char == 0 || page.At(platform::PageColumns, platform::PageRows).Char == 0) std::abort();
    for (int c = 0; c <= status.Channels; ++c) song.SetChannelMuted(c, false);
}

inline void Play(player::LoadOutcome& loaded) {
    if (!loaded.Loaded) {
        if (loaded.Problem.empty() && !loaded.Stopped) std::abort();  // nothing and no reason
        return;
    }
    player::Song& song = *loaded.Loaded;
    const player::SongFacts facts = song.Facts();
    if (!std::isfinite(facts.TotalSeconds) || facts.TotalSeconds < 0) std::abort();
    const player::ModuleTexts texts = song.TextsOf();
    if (texts.Names.size() > player::MaxNames || texts.Message.size() > player::MaxMessageLines) std::abort();
    for (const std::string& n : texts.Names) CheckShown(n, player::MaxNameLength);
    for (const std::string& l : texts.Message) CheckShown(l, player::MaxMessageLineLength);
    std::vector<std::int16_t> pcm(2 * 4800 + 2, 0x5A5A);
    for (int i = 0; i < 10; ++i) RenderChecked(song, pcm, facts.TotalSeconds);
    player::SongPosition at;
    song.Position(at);
    DrawEveryView(song, at);
    if (song.Kind() != player::SongKind::Mod) DrawVoices(song, at);
    const double inf = std::numeric_limits<double>::infinity();
    const double total = facts.TotalSeconds;
    for (double to : {0.5, std::nan(""), inf, -inf, -3.0, 0.0, total, total + 30, 0.25}) {
        song.Seek(to, [] { return false; });
        RenderChecked(song, pcm, total);
    }
    song.SetLooping(true);
    song.Seek(total > 1 ? total - 0.05 : 0, [] { return false; });
    for (int i = 0; i < 3; ++i) RenderChecked(song, pcm, total);
    song.Position(at);
    DrawEveryView(song, at);
}

}  // namespace fuzzsong

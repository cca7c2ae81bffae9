#include "player/sound_out.h"

#include <cstring>

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

namespace player {

namespace {

void Fill(void* user, Uint8* stream, int length) {
    auto* out = static_cast<LiveOut*>(user);
    auto* pcm = reinterpret_cast<std::int16_t*>(stream);
    std::size_t frames = static_cast<std::size_t>(length) / 4;
    std::size_t done = RenderFrames(*out->Playing, pcm, frames);
    if (done < frames) {
        std::memset(pcm + 2 * done, 0, (frames - done) * 4);
        if (!out->EndSignalled) {
            out->EndSignalled = true;
            char b = 1;
            ssize_t n = write(out->EndPipe[1], &b, 1);
            (void)n;
        }
    }
}

}  // namespace

static bool OpenDevice(LiveOut& out, std::string& why);

static bool OpenStream(LiveOut& out, std::string& why) {
    SDL_AudioSpec want{}, have{};
    want.freq = SampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = LiveBufferFrames;
    want.callback = Fill;
    want.userdata = &out;
    out.Device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (out.Device == 0) {
        why = SDL_GetError();
        if (why.empty()) why = "no audio device";
        return false;
    }
    SDL_PauseAudioDevice(out.Device, 0);
    return true;
}

bool OpenLive(LiveOut& out, Song& song, std::string& why) {
    out = LiveOut{};
    out.Playing = &song;
    // SDL's own handlers would take SIGINT and SIGTERM from the player.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "QUIRNET");
    // alsa-lib writes its complaints to standard error, which is the terminal the player
    // draws on; the player says itself why there is no sound.
    int savedErr = dup(STDERR_FILENO);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (savedErr >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
    bool ok = OpenDevice(out, why);
    if (savedErr >= 0) {
        dup2(savedErr, STDERR_FILENO);
        close(savedErr);
    }
    return ok;
}

static bool OpenDevice(LiveOut& out, std::string& why) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        why = SDL_GetError();
        return false;
    }
    if (pipe2(out.EndPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        why = std::strerror(errno);
        SDL_Quit();
        return false;
    }
    if (!OpenStream(out, why)) {
        close(out.EndPipe[0]);
        close(out.EndPipe[1]);
        out.EndPipe[0] = out.EndPipe[1] = -1;
        SDL_Quit();
        return false;
    }
    SDL_PauseAudioDevice(out.Device, 0);
    return true;
}

// Either way the sound server plays out what it holds (see LiveBufferFrames); a closed
// stream gets nothing more, where a paused one still takes the rest of the buffer being
// filled (measured 25 ms to silence closed against 29 paused).
void HoldLive(LiveOut& out) {
    if (out.Device == 0 || out.Held) return;
    SDL_CloseAudioDevice(out.Device);
    out.Device = 0;
    out.Held = true;
}

void ResumeLive(LiveOut& out) {
    if (!out.Held) return;
    out.Held = false;
    std::string why;
    // A device gone meanwhile ends the song.
    if (!OpenStream(out, why) && !out.EndSignalled) {
        out.EndSignalled = true;
        char b = 1;
        ssize_t n = write(out.EndPipe[1], &b, 1);
        (void)n;
    }
}

void LockLive(LiveOut& out) {
    if (out.Device) SDL_LockAudioDevice(out.Device);
}

void UnlockLive(LiveOut& out) {
    if (out.Device) SDL_UnlockAudioDevice(out.Device);
}

void CloseLive(LiveOut& out, bool drain) {
    if (out.EndPipe[0] < 0) return;
    // The last buffers of the song are still on their way to the speaker.
    if (drain && out.Device) SDL_Delay(static_cast<Uint32>(2 * LiveBufferFrames * 1000 / SampleRate));
    if (out.Device) SDL_CloseAudioDevice(out.Device);
    out.Device = 0;
    SDL_Quit();
    for (int& fd : out.EndPipe) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
}

}  // namespace player

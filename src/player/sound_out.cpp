#include "player/sound_out.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <type_traits>

#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace player {

namespace {

// SDL is opened by hand, only for live sound: linked in, it and the forty libraries it
// pulls in would load at every start, renders included.
struct SdlCalls {
    decltype(&::SDL_SetHint) SetHint = nullptr;
    decltype(&::SDL_GetError) GetError = nullptr;
    decltype(&::SDL_InitSubSystem) InitSubSystem = nullptr;
    decltype(&::SDL_Quit) Quit = nullptr;
    decltype(&::SDL_OpenAudioDevice) OpenAudioDevice = nullptr;
    decltype(&::SDL_PauseAudioDevice) PauseAudioDevice = nullptr;
    decltype(&::SDL_CloseAudioDevice) CloseAudioDevice = nullptr;
    decltype(&::SDL_LockAudioDevice) LockAudioDevice = nullptr;
    decltype(&::SDL_UnlockAudioDevice) UnlockAudioDevice = nullptr;
    decltype(&::SDL_TLSCleanup) TLSCleanup = nullptr;
};
SdlCalls Sdl;

bool LoadSdl(std::string& why) {
    if (Sdl.Quit) return true;
    void* lib = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        const char* e = dlerror();
        why = std::string("SDL2 cannot be loaded: ") + (e ? e : "not found");
        return false;
    }
    SdlCalls c;
    bool all = true;
    auto find = [&](auto& fn, const char* name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
        all = all && fn;
    };
    find(c.SetHint, "SDL_SetHint");
    find(c.GetError, "SDL_GetError");
    find(c.InitSubSystem, "SDL_InitSubSystem");
    find(c.OpenAudioDevice, "SDL_OpenAudioDevice");
    find(c.PauseAudioDevice, "SDL_PauseAudioDevice");
    find(c.CloseAudioDevice, "SDL_CloseAudioDevice");
    find(c.LockAudioDevice, "SDL_LockAudioDevice");
    find(c.UnlockAudioDevice, "SDL_UnlockAudioDevice");
    find(c.Quit, "SDL_Quit");
    find(c.TLSCleanup, "SDL_TLSCleanup");
    if (!all) {
        why = "the SDL2 library lacks its audio functions";
        dlclose(lib);
        return false;
    }
    Sdl = c;
    return true;
}

void SignalEnd(LiveOut& out) {
    if (out.EndSignalled) return;
    out.EndSignalled = true;
    char b = 1;
    ssize_t n = write(out.EndPipe[1], &b, 1);
    (void)n;
}

void Fill(void* user, Uint8* stream, int length) {
    auto* out = static_cast<LiveOut*>(user);
    auto* pcm = reinterpret_cast<std::int16_t*>(stream);
    std::size_t frames = static_cast<std::size_t>(length) / 4;
    std::size_t done = out->Playing->Render(pcm, frames);
    if (done < frames) {
        std::memset(pcm + 2 * done, 0, (frames - done) * 4);
        SignalEnd(*out);
    }
}

bool OpenStream(LiveOut& out, std::string& why) {
    SDL_AudioSpec want{}, have{};
    want.freq = SampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = LiveBufferFrames;
    want.callback = Fill;
    want.userdata = &out;
    out.Device = Sdl.OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (out.Device == 0) {
        why = Sdl.GetError();
        if (why.empty()) why = "no audio device";
        return false;
    }
    Sdl.PauseAudioDevice(out.Device, 0);
    return true;
}

// The library and SDL's audio, without a stream yet: a stream opened before the song is
// there would queue silence ahead of it.
void SetUpAudio(LiveOut& out) {
    // alsa-lib writes its complaints to standard error, which is the terminal the player
    // draws on; the player says itself why there is no sound. Nothing else writes there
    // meanwhile: CloseLive waits for this before the player's notes go out.
    int savedErr = dup(STDERR_FILENO);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (savedErr >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
    out.Ready = LoadSdl(out.Problem);
    if (out.Ready) {
        // SDL's own handlers would take SIGINT and SIGTERM from the player.
        Sdl.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        Sdl.SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "QUIRNET");
        if (Sdl.InitSubSystem(SDL_INIT_AUDIO) != 0) {
            out.Problem = Sdl.GetError();
            out.Ready = false;
        }
    }
    if (savedErr >= 0) {
        dup2(savedErr, STDERR_FILENO);
        close(savedErr);
    }
}

// Waits for StartLive's thread, or does its work now when there was none.
void FinishSetUp(LiveOut& out) {
    if (out.SetUp.joinable()) out.SetUp.join();
    if (!out.Started) {
        out.Started = true;
        SetUpAudio(out);
    }
}

}  // namespace

void StartLive(LiveOut& out) {
    if (out.Started) return;
    out.Started = true;
    out.SetUp = std::thread([&out] {
        SetUpAudio(out);
        // What SDL keeps for a thread (its error text among it) is freed with the threads SDL
        // made itself only.
        if (Sdl.TLSCleanup) Sdl.TLSCleanup();
    });
}

bool OpenLive(LiveOut& out, Song& song, std::string& why) {
    FinishSetUp(out);
    out.Playing = &song;
    out.EndSignalled = out.Held = false;
    if (!out.Ready) {
        why = out.Problem.empty() ? "no audio device" : out.Problem;
        return false;
    }
    if (pipe2(out.EndPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        why = std::strerror(errno);
        out.EndPipe[0] = out.EndPipe[1] = -1;
        CloseLive(out, false);
        return false;
    }
    if (!OpenStream(out, why)) {
        CloseLive(out, false);
        return false;
    }
    return true;
}

void HoldLive(LiveOut& out) {
    if (out.Device == 0 || out.Held) return;
    // Either way the sound server plays out what it holds (see LiveBufferFrames); a closed
    // stream gets nothing more, where a paused one still takes the rest of the buffer being
    // filled (measured 25 ms to silence closed against 29 paused).
    Sdl.CloseAudioDevice(out.Device);
    out.Device = 0;
    out.Held = true;
}

void ResumeLive(LiveOut& out) {
    if (!out.Held) return;
    out.Held = false;
    std::string why;
    // A device gone meanwhile ends the song.
    if (!OpenStream(out, why)) SignalEnd(out);
}

void LockLive(LiveOut& out) {
    if (out.Device) Sdl.LockAudioDevice(out.Device);
}

void UnlockLive(LiveOut& out) {
    if (out.Device) Sdl.UnlockAudioDevice(out.Device);
}

void CloseLive(LiveOut& out, bool drain) {
    if (out.SetUp.joinable()) out.SetUp.join();
    if (drain && out.Device) {
        // The last buffers of the song are still on their way to the speaker.
        long ms = 2L * LiveBufferFrames * 1000 / SampleRate;
        timespec wait{ms / 1000, (ms % 1000) * 1000000L};
        while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
        }
    }
    if (out.Device) Sdl.CloseAudioDevice(out.Device);
    out.Device = 0;
    if (out.Ready) Sdl.Quit();
    out.Ready = false;
    for (int& fd : out.EndPipe) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
}

}  // namespace player

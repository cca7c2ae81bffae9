// Live sound out through SDL2's audio, for machines without a sound server. The play loop
// writes frames into a ring that SDL's audio thread drains, one short buffer per wakeup;
// a byte on a pipe wakes the loop when the ring has room again.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include "player/out/alsa_quiet.h"
#include "player/out/by_hand.h"
#include "player/out/live_outs.h"

namespace player {

namespace {

// Frames per buffer. SDL2 offers no way to drop what the sound server holds of a stream:
// closing it lets the queue play out first. So the buffer sets how soon Esc is heard as
// silence, and how often the audio thread wakes; see bench/README.md for what was measured.
constexpr int BufferFrames = 1536;
// The ring between the loop and SDL's thread. The loop is woken when two buffers are left,
// so it wakes once every six of SDL's; a volume change is heard within the ring's length.
constexpr std::size_t RingFrames = 8 * BufferFrames;
constexpr std::size_t WakeAtFrames = 2 * BufferFrames;
// Frames in the ring before the stream opens.
constexpr std::size_t StartFrames = 2 * BufferFrames;
// Callbacks of silence after the last frame before the song counts as heard to its end:
// the last buffers are still on their way to the speaker.
constexpr int TailCallbacks = 2;

// SDL is opened by hand (by_hand.h), only for live sound.
struct SdlCalls {
    decltype(&::SDL_SetHint) SetHint = nullptr;
    decltype(&::SDL_GetError) GetError = nullptr;
    decltype(&::SDL_InitSubSystem) InitSubSystem = nullptr;
    decltype(&::SDL_Quit) Quit = nullptr;
    decltype(&::SDL_OpenAudioDevice) OpenAudioDevice = nullptr;
    decltype(&::SDL_PauseAudioDevice) PauseAudioDevice = nullptr;
    decltype(&::SDL_CloseAudioDevice) CloseAudioDevice = nullptr;
    decltype(&::SDL_GetAudioDeviceStatus) GetAudioDeviceStatus = nullptr;
    decltype(&::SDL_TLSCleanup) TLSCleanup = nullptr;
};
SdlCalls Sdl;

bool LoadSdl(std::string& why) {
    if (Sdl.Quit) return true;
    LibraryByHand lib;
    if (!lib.Open("libSDL2-2.0.so.0", "SDL2", why)) return false;
    SdlCalls c;
    lib.Find(c.SetHint, "SDL_SetHint");
    lib.Find(c.GetError, "SDL_GetError");
    lib.Find(c.InitSubSystem, "SDL_InitSubSystem");
    lib.Find(c.OpenAudioDevice, "SDL_OpenAudioDevice");
    lib.Find(c.PauseAudioDevice, "SDL_PauseAudioDevice");
    lib.Find(c.CloseAudioDevice, "SDL_CloseAudioDevice");
    lib.Find(c.GetAudioDeviceStatus, "SDL_GetAudioDeviceStatus");
    lib.Find(c.Quit, "SDL_Quit");
    lib.Find(c.TLSCleanup, "SDL_TLSCleanup");
    if (!lib.FoundAll()) {
        why = "the SDL2 library lacks its audio functions";
        return false;
    }
    Sdl = c;
    return true;
}

// StartSdlOut's work: the library loaded and SDL's audio set up, or why not.
struct SetUpState {
    std::thread Thread;
    bool Started = false, Ready = false;
    std::string Problem;
};
SetUpState SetUp;

// The library and SDL's audio, without a stream yet: a stream opened before the song is
// there would queue silence ahead of it.
void SetUpAudio() {
    // alsa-lib writes its complaints to standard error, which is the terminal the player
    // draws on; the player says itself why there is no sound. Nothing else writes there
    // meanwhile: the player's notes go out only after EndLiveOut or the out's Close.
    int savedErr = dup(STDERR_FILENO);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (savedErr >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
    SetUp.Ready = LoadSdl(SetUp.Problem);
    if (SetUp.Ready) {
        QuietAlsaForSdl([](const char* name, const char* value) { Sdl.SetHint(name, value); });
        // SDL's own handlers would take SIGINT and SIGTERM from the player.
        Sdl.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        Sdl.SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "QUIRNET");
        if (Sdl.InitSubSystem(SDL_INIT_AUDIO) != 0) {
            SetUp.Problem = Sdl.GetError();
            SetUp.Ready = false;
        }
    }
    if (savedErr >= 0) {
        dup2(savedErr, STDERR_FILENO);
        close(savedErr);
    }
}

// Waits for StartSdlOut's thread, or does its work now when there was none.
void FinishSetUp() {
    if (SetUp.Thread.joinable()) SetUp.Thread.join();
    if (!SetUp.Started) {
        SetUp.Started = true;
        SetUpAudio();
    }
}

class SdlOut final : public SoundOut {
public:
    SdlOut() : Ring(2 * RingFrames) {}
    ~SdlOut() override {
        std::string ignored;
        Close(false, ignored);
    }

    bool Open(std::string& why) {
        if (pipe2(Wake, O_CLOEXEC | O_NONBLOCK) != 0) {
            why = std::strerror(errno);
            Wake[0] = Wake[1] = -1;
            return false;
        }
        return true;
    }

    std::size_t Room() override {
        std::lock_guard<std::mutex> hold(Lock);
        WantWake = true;
        return RingFrames - Count;
    }

    bool Write(const std::int16_t* frames, std::size_t count, std::string& why) override {
        if (LostWhy(why)) return false;
        Queue(frames, count);
        if (StartOnce(why)) return true;
        std::lock_guard<std::mutex> hold(Lock);
        Count = 0;
        WrittenFrames = HeardFrames = 0;
        return false;
    }

    void Queue(const std::int16_t* frames, std::size_t count) {
        std::lock_guard<std::mutex> hold(Lock);
        count = std::min(count, RingFrames - Count);
        for (std::size_t i = 0; i < count; ++i) {
            std::size_t at = (Head + Count + i) % RingFrames;
            Ring[2 * at] = frames[2 * i];
            Ring[2 * at + 1] = frames[2 * i + 1];
        }
        Count += count;
        WrittenFrames += count;
    }

    void Pause() override {
        if (Held) return;
        Held = true;
        if (Device == 0) return;
        // Either way the sound server plays out what it holds (see BufferFrames); a closed
        // stream gets nothing more, where a paused one still takes the rest of the buffer
        // being filled.
        Sdl.CloseAudioDevice(Device);
        Device = 0;
    }

    void Resume() override {
        if (!Held) return;
        Held = false;
        std::string why;
        // A device gone meanwhile ends the song.
        if (Started ? !OpenStream(why) : !StartOnce(why)) {
            std::lock_guard<std::mutex> hold(Lock);
            LostText = "The sound device is gone (" + why + ").";
            Signal();
        }
    }

    // What SDL's thread took is in its buffer already; the ring's frames are all ours.
    std::uint64_t Rewritable() override {
        std::lock_guard<std::mutex> hold(Lock);
        return HeardFrames;
    }

    bool Rewrite(std::uint64_t from, const std::int16_t* frames, std::size_t count, std::string& why) override {
        {
            std::lock_guard<std::mutex> hold(Lock);
            // What SDL's thread took since Rewritable() is heard already: those frames are
            // not written again.
            if (from < HeardFrames) {
                const auto taken = static_cast<std::size_t>(std::min<std::uint64_t>(HeardFrames - from, count));
                frames += 2 * taken;
                count -= taken;
                from = HeardFrames;
            }
            from = std::min(from, WrittenFrames);
            Count = static_cast<std::size_t>(from - HeardFrames);
            WrittenFrames = from;
            Finishing = IsDrained = false;
            TailSeen = 0;
        }
        return Write(frames, count, why);
    }

    std::uint64_t Heard() override {
        std::lock_guard<std::mutex> hold(Lock);
        return HeardFrames;
    }
    std::uint64_t Written() override {
        std::lock_guard<std::mutex> hold(Lock);
        return WrittenFrames;
    }

    void Finish() override {
        {
            std::lock_guard<std::mutex> hold(Lock);
            Finishing = true;
        }
        std::string why;
        if (!StartOnce(why)) {
            std::lock_guard<std::mutex> hold(Lock);
            LostText = "No sound device can be opened (" + why + ").";
        }
    }
    bool Drained() override {
        std::lock_guard<std::mutex> hold(Lock);
        return IsDrained;
    }
    bool Lost(std::string& why) override { return LostWhy(why); }

    int WakeFd() override { return Wake[0]; }
    void TakeWake() override {
        char b[16];
        while (Wake[0] >= 0 && read(Wake[0], b, sizeof b) > 0) {}
    }

    bool Close(bool, std::string&) override {
        if (Device) Sdl.CloseAudioDevice(Device);
        Device = 0;
        if (SetUp.Ready) Sdl.Quit();
        SetUp.Ready = false;
        for (int& fd : Wake) {
            if (fd >= 0) close(fd);
            fd = -1;
        }
        return true;
    }

private:
    static void Fill(void* user, Uint8* stream, int length) {
        static_cast<SdlOut*>(user)->Fill(reinterpret_cast<std::int16_t*>(stream), static_cast<std::size_t>(length) / 4);
    }

    void Fill(std::int16_t* pcm, std::size_t frames) {
        std::lock_guard<std::mutex> hold(Lock);
        std::size_t n = std::min(frames, Count);
        for (std::size_t i = 0; i < n; ++i) {
            std::size_t at = (Head + i) % RingFrames;
            pcm[2 * i] = Ring[2 * at];
            pcm[2 * i + 1] = Ring[2 * at + 1];
        }
        if (n < frames) std::memset(pcm + 2 * n, 0, (frames - n) * 4);
        Head = (Head + n) % RingFrames;
        Count -= n;
        HeardFrames += n;
        if (WantWake && Count <= WakeAtFrames) Signal();
        if (Finishing && Count == 0 && !IsDrained && ++TailSeen > TailCallbacks) {
            IsDrained = true;
            Signal();
        }
    }

    // With Lock held.
    void Signal() {
        WantWake = false;
        char b = 1;
        ssize_t w = write(Wake[1], &b, 1);
        (void)w;
    }

    bool LostWhy(std::string& why) {
        if (Device && !Held && Sdl.GetAudioDeviceStatus(Device) == SDL_AUDIO_STOPPED) {
            std::lock_guard<std::mutex> hold(Lock);
            if (LostText.empty()) LostText = "The sound device is gone.";
        }
        std::lock_guard<std::mutex> hold(Lock);
        if (LostText.empty()) return false;
        why = LostText;
        return true;
    }

    bool OpenStream(std::string& why) {
        SDL_AudioSpec want{}, have{};
        want.freq = SampleRate;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = BufferFrames;
        want.callback = &SdlOut::Fill;
        want.userdata = this;
        Device = Sdl.OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (Device == 0) {
            why = Sdl.GetError();
            if (why.empty()) why = "no audio device";
            return false;
        }
        Sdl.PauseAudioDevice(Device, 0);
        return true;
    }

    // The stream is opened once the ring holds a start of the song (or all of a short
    // one): SDL plays silence from the moment a stream is open, even a paused one, and
    // would queue a buffer of it ahead of the song.
    bool StartOnce(std::string& why) {
        if (Started || Held) return true;
        {
            std::lock_guard<std::mutex> hold(Lock);
            if (Count < StartFrames && !Finishing) return true;
        }
        Started = true;
        return OpenStream(why);
    }

    SDL_AudioDeviceID Device = 0;
    bool Held = false, Started = false;
    int Wake[2] = {-1, -1};
    std::mutex Lock;  // guards what follows, shared with SDL's audio thread
    std::vector<std::int16_t> Ring;
    std::size_t Head = 0, Count = 0;
    std::uint64_t HeardFrames = 0, WrittenFrames = 0;
    bool WantWake = false, Finishing = false, IsDrained = false;
    int TailSeen = 0;
    std::string LostText;
};

}  // namespace

void StartSdlOut() {
    if (SetUp.Started) return;
    SetUp.Started = true;
    SetUp.Thread = std::thread([] {
        SetUpAudio();
        // What SDL keeps for a thread (its error text among it) is freed with the threads SDL
        // made itself only.
        if (Sdl.TLSCleanup) Sdl.TLSCleanup();
    });
}

std::unique_ptr<SoundOut> OpenSdlOut(std::string& why, const StopAsked&) {
    FinishSetUp();
    if (!SetUp.Ready) {
        why = SetUp.Problem.empty() ? "no audio device" : SetUp.Problem;
        return nullptr;
    }
    auto out = std::make_unique<SdlOut>();
    if (!out->Open(why)) return nullptr;
    return out;
}

void EndSdlOut() {
    if (SetUp.Thread.joinable()) SetUp.Thread.join();
    if (SetUp.Ready && Sdl.Quit) Sdl.Quit();
    SetUp.Ready = false;
}

}  // namespace player

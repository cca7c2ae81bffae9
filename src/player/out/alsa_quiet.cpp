#include "player/out/alsa_quiet.h"

#include <cstdlib>

#include <dlfcn.h>

namespace player {

namespace {

// alsa-lib's error handler type, declared here: the player does not link alsa-lib.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* fmt, ...);
using SetAlsaErrorHandler = int (*)(AlsaErrorHandler handler);

void Silent(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void QuietAlsaForSdl(const std::function<void(const char* name, const char* value)>& setHint) {
    // Not a sound server, which may be the one that just failed.
    if (!std::getenv("SDL_AUDIODRIVER") && setHint) setHint("SDL_AUDIODRIVER", "alsa");
    // Nor ALSA's "default", which on a machine with PulseAudio installed is that server again
    // through ALSA's plugin (and hangs while it is stopped): the card's own default device.
    // SDL takes its ALSA device from the environment only.
    setenv("AUDIODEV", "sysdefault", 0);
    // The handler belongs to the one alsa-lib in the process, the one SDL loads after us;
    // the library stays loaded so that the handler does.
    static void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!alsa) return;
    auto set = reinterpret_cast<SetAlsaErrorHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (set) set(Silent);
}

}  // namespace player

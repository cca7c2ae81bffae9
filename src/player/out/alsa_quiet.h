// SDL2 as the output of machines without a sound server: over ALSA itself, and with ALSA's
// complaints kept off the terminal the player draws on (the player says why there is no
// sound in its own box).
#pragma once

#include <functional>

namespace player {

// Call before SDL's audio starts, before other threads than libpulse's run (it may set
// AUDIODEV in the environment). setHint: SDL_SetHint, as the caller loaded it. A driver the
// user named in SDL_AUDIODRIVER, a device in AUDIODEV, stay theirs.
void QuietAlsaForSdl(const std::function<void(const char* name, const char* value)>& setHint);

}  // namespace player

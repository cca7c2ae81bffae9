// SDL2 as the output of machines without a sound server: over ALSA itself, and with ALSA's
// complaints kept off the terminal the player draws on (the player says why there is no
// sound in its own box).
#pragma once

#include <functional>

namespace player {

// Call before SDL's audio starts. setHint: SDL_SetHint, as the caller loaded it. A driver the
// user named in SDL_AUDIODRIVER stays theirs.
void QuietAlsaForSdl(const std::function<void(const char* name, const char* value)>& setHint);

}  // namespace player

// The live outputs that live_out.cpp chooses among, each in a file of its own: Start sets
// it up on a thread of its own, Open waits for that (or does the set-up itself when there
// was no Start) and opens it for playing, End ends a set-up that no Open took.
#pragma once

#include <memory>
#include <string>

#include "player/out/sound_out.h"

namespace player {

void StartPulseOut();
std::unique_ptr<SoundOut> OpenPulseLive(std::string& why, const StopAsked& stop);
void EndPulseOut();

void StartSdlOut();
std::unique_ptr<SoundOut> OpenSdlOut(std::string& why, const StopAsked& stop);
void EndSdlOut();

}  // namespace player

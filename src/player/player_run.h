// quirnet-player as a whole: started as playrol.exe SONG.ROL, play.exe SONG.MUS SONG.SND or
// trak.exe TUNE.MOD, it plays the song once (or renders it to a WAV file in the folder
// QUIRNET_RENDER_DIR names) and returns 0; Esc ends it at once with 0, Ctrl-C by SIGINT.
// Every failure is shown in a box held until a key (and written to standard error), and
// gives status 1.
#pragma once

namespace player {

int RunPlayer(int argc, char** argv);

}  // namespace player

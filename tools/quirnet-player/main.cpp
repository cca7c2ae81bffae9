// quirnet-player: the player the shell starts as playrol.exe, play.exe or trak.exe.
#include "player/player_run.h"

int main(int argc, char** argv) { return player::RunPlayer(argc, argv); }

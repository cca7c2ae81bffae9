// quirnet-player: the player the shell starts as playrol.exe, play.exe or trak.exe.
#include "player/player_run.h"

int main(int argc, char** argv) { return player::RunPlayer(argc, argv); }

#if defined(__SANITIZE_ADDRESS__)
// libpulse keeps a small allocation of its own after SDL closed a stream and opened another
// (88 bytes, not ours to free); the sanitizer builds would report it as a leak.
extern "C" const char* __lsan_default_suppressions() { return "leak:libpulse.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

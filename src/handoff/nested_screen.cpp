#include "handoff/nested_screen.h"

#include <cstdlib>
#include <cstring>

#include "handoff/entries.h"

namespace handoff {

namespace {

constexpr char Alternate[] = "alternate";

}  // namespace

std::string NestedScreenEntry() { return std::string(ScreenVariable) + '=' + Alternate; }

bool InShellsAlternateScreen() {
    const char* screen = std::getenv(ScreenVariable);
    return screen != nullptr && std::strcmp(screen, Alternate) == 0;
}

}  // namespace handoff

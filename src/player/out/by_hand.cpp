#include "player/out/by_hand.h"

#include <dlfcn.h>

namespace player {

bool LibraryByHand::Open(const char* file, const char* what, std::string& why) {
    Handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    All = Handle != nullptr;
    if (Handle) return true;
    const char* e = dlerror();
    why = std::string(what) + " cannot be loaded: " + (e ? e : "not found");
    return false;
}

void* LibraryByHand::Lookup(const char* symbol) { return Handle ? dlsym(Handle, symbol) : nullptr; }

bool LibraryByHand::FoundAll() {
    if (All) return true;
    if (Handle) dlclose(Handle);
    Handle = nullptr;
    return false;
}

}  // namespace player

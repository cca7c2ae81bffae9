// A shared library the player opens itself, only when it plays live: linked in, libpulse
// and SDL2 with the libraries they pull in would load at every start, renders included.
// Its functions are looked up one by one into a table of pointers.
#pragma once

#include <string>

namespace player {

class LibraryByHand {
public:
    // Opens file; false, with why (naming the library as what), when it cannot be loaded.
    bool Open(const char* file, const char* what, std::string& why);
    template <typename Fn>
    void Find(Fn& fn, const char* symbol) {
        fn = reinterpret_cast<Fn>(Lookup(symbol));
        All = All && fn != nullptr;
    }
    // True when every Find found its function; otherwise the library is closed again.
    bool FoundAll();

private:
    void* Lookup(const char* symbol);
    void* Handle = nullptr;
    bool All = true;
};

}  // namespace player

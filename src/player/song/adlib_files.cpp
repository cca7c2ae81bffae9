#include "player/song/adlib_files.h"

#include <binstr.h>

#include "dosnames/dos_folder.h"
#include "dosnames/dosname.h"
#include "player/song/song_files.h"

namespace player {

namespace {

// A stream over a file read whole; it owns the bytes it reads from. The holder is a
// virtual base so that it is built before the stream's own virtual bases.
struct Held {
    Bytes Data;
};
struct OwnedStream : virtual Held, binisstream {
    OwnedStream(Bytes&& bytes, std::size_t size)
        : Held{std::move(bytes)}, binsbase(Held::Data.data(), size), binisstream(Held::Data.data(), size) {}
};

std::string ExtensionOf(const std::string& name) {
    std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : dosname::Upper(name.substr(dot + 1));
}

}  // namespace

binistream* FolderProvider::open(std::string name) const {
    std::string last = dosname::LastPart(name);
    std::string path;
    std::string ext = ExtensionOf(last);
    for (const std::string& e : BankExtensions)
        if (dosname::Upper(e) == ext) path = BankPath;
    if (path.empty()) path = FindByDosName(Folder, last);
    if (path.empty()) return nullptr;
    FileRead r = ReadWhole(path);
    if (r.Problem != FileProblem::None) return nullptr;
    // binsbase cannot take an empty buffer's null pointer; keep one byte behind the end.
    std::size_t size = r.Data.size();
    r.Data.push_back(0);
    return new OwnedStream(std::move(r.Data), size);
}

void FolderProvider::close(binistream* f) const { delete static_cast<OwnedStream*>(f); }

}  // namespace player

// Render mode's sound out: a WAV file written safely. The frames go to a new temporary
// file in the render folder (O_CREAT|O_EXCL|O_NOFOLLOW); only a complete render is renamed
// over the final name, so a link planted there is replaced, never followed, and a failed
// or broken-off render leaves an existing WAV of that name as it was and no partial file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace player {

struct RenderWriter;

struct RenderFile {
    int Folder = -1;  // the render folder, opened once: every name below is relative to it
    std::string FinalName, TempName;
    int Fd = -1;
    std::uint64_t DataBytes = 0;
    // Writes on a thread of its own, so that the song renders while the last part is written.
    std::shared_ptr<RenderWriter> Writer;
};

// Creates the folder (and its parents) where missing. False with the reason in why.
bool OpenRender(RenderFile& file, const std::string& folder, const std::string& finalName, std::string& why);
// Hands the frames to the writer; false once an earlier write failed.
bool WriteRender(RenderFile& file, const std::int16_t* frames, std::size_t count, std::string& why);
// Completes the header and renames the file into place.
bool CommitRender(RenderFile& file, std::string& why);
// Removes the temporary file; safe to call at any time and more than once.
void AbandonRender(RenderFile& file);

}  // namespace player

// Render mode's sound out: a WAV file written safely. The frames go to a new temporary
// file in the render folder (O_CREAT|O_EXCL|O_NOFOLLOW); only a complete render is renamed
// over the final name, so a link planted there is replaced, never followed, and a failed
// or broken-off render leaves an existing WAV of that name as it was and no partial file.
// Every ending signal removes the temporary file too (a clean-up of ending_signals.h).

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/tty/ending_signals.h"
#include "player/out/sound_out.h"

namespace player {

namespace {

bool MakeFolders(const std::string& folder, std::string& why) {
    struct stat st;
    if (stat(folder.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        why = "The render folder " + folder + " is not a folder.";
        return false;
    }
    for (std::size_t at = 1; at <= folder.size(); ++at) {
        if (at != folder.size() && folder[at] != '/') continue;
        std::string part = folder.substr(0, at);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
            why = "The render folder " + folder + " cannot be made: " + std::strerror(errno) + ".";
            return false;
        }
    }
    return true;
}

void Put16(std::uint8_t* p, unsigned v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::uint8_t* p, std::uint32_t v) {
    Put16(p, v & 0xFFFF);
    Put16(p + 2, v >> 16);
}

void WavHeader(std::uint8_t h[44], std::uint32_t dataBytes) {
    std::memcpy(h, "RIFF", 4);
    Put32(h + 4, 36 + dataBytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    Put32(h + 16, 16);
    Put16(h + 20, 1);
    Put16(h + 22, 2);
    Put32(h + 24, SampleRate);
    Put32(h + 28, SampleRate * 4);
    Put16(h + 32, 4);
    Put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    Put32(h + 40, dataBytes);
}

bool WriteAll(int fd, const void* data, std::size_t size, std::string& why) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            why = std::string("The WAV file cannot be written: ") + std::strerror(n < 0 ? errno : ENOSPC) + ".";
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

struct RenderWriter;

struct RenderFile {
    int Folder = -1;  // the render folder, opened once: every name below is relative to it
    std::string FinalName, TempName;
    int Fd = -1;
    std::uint64_t DataBytes = 0;
    std::uint64_t MaxDataBytes = MaxWavDataBytes;
    // Writes on a thread of its own, so that the song renders while the last part is written.
    std::shared_ptr<RenderWriter> Writer;
};

struct RenderWriter {
    std::mutex Lock;
    std::condition_variable Changed;
    std::vector<std::int16_t> Queued;
    bool HaveQueued = false, Stop = false, Failed = false;
    std::string Failure;
    std::thread Thread;

    void Run(int fd) {
        std::vector<std::int16_t> mine;
        std::unique_lock<std::mutex> hold(Lock);
        while (true) {
            Changed.wait(hold, [&] { return HaveQueued || Stop; });
            if (!HaveQueued) return;
            mine.swap(Queued);
            HaveQueued = false;
            Changed.notify_all();
            hold.unlock();
            std::string why;
            bool ok = Failed || WriteAll(fd, mine.data(), mine.size() * 2, why);
            hold.lock();
            if (!ok && !Failed) Failed = true, Failure = why;
        }
    }
};

namespace {

// Waits for what was handed over to be written, and ends the writer.
bool FinishWriter(RenderFile& file, std::string& why) {
    if (!file.Writer) return true;
    RenderWriter& w = *file.Writer;
    {
        std::lock_guard<std::mutex> hold(w.Lock);
        w.Stop = true;
    }
    w.Changed.notify_all();
    if (w.Thread.joinable()) w.Thread.join();
    bool ok = !w.Failed;
    if (!ok) why = w.Failure;
    file.Writer.reset();
    return ok;
}

}  // namespace

namespace {

void AbandonRender(RenderFile& file);

bool OpenRender(RenderFile& file, const std::string& folder, const std::string& finalName, std::uint64_t maxDataBytes,
                std::string& why) {
    file = RenderFile{};
    file.MaxDataBytes = std::min(maxDataBytes, MaxWavDataBytes);
    if (!MakeFolders(folder, why)) return false;
    file.Folder = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (file.Folder < 0) {
        why = "The render folder " + folder + " cannot be opened: " + std::strerror(errno) + ".";
        return false;
    }
    file.FinalName = finalName;
    for (int attempt = 0; attempt < 100 && file.Fd < 0; ++attempt) {
        unsigned char r[6];
        if (getrandom(r, sizeof r, 0) != sizeof r) r[0] = static_cast<unsigned char>(attempt);
        static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
        std::string suffix;
        for (unsigned char c : r) suffix += digits[c % 36];
        file.TempName = "." + finalName + "." + suffix + ".part";
        file.Fd =
            openat(file.Folder, file.TempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (file.Fd < 0 && errno != EEXIST) break;
    }
    if (file.Fd < 0) {
        why = "No file can be made in the render folder " + folder + ": " + std::strerror(errno) + ".";
        file.TempName.clear();
        AbandonRender(file);
        return false;
    }
    std::uint8_t header[44];
    WavHeader(header, 0);
    if (!WriteAll(file.Fd, header, sizeof header, why)) {
        AbandonRender(file);
        return false;
    }
    file.Writer = std::make_shared<RenderWriter>();
    RenderWriter* w = file.Writer.get();
    int fd = file.Fd;
    w->Thread = std::thread([w, fd] { w->Run(fd); });
    return true;
}

bool WriteRender(RenderFile& file, const std::int16_t* frames, std::size_t count, std::string& why) {
    // Past what a WAV header can count the file would disagree with its header.
    if (file.DataBytes + count * 4 > file.MaxDataBytes) {
        why = "The song is too long to be written to a WAV file: a render stops at 4 GB.";
        return false;
    }
    RenderWriter& w = *file.Writer;
    std::unique_lock<std::mutex> hold(w.Lock);
    w.Changed.wait(hold, [&] { return !w.HaveQueued || w.Failed; });
    if (w.Failed) {
        why = w.Failure;
        return false;
    }
    w.Queued.assign(frames, frames + 2 * count);
    w.HaveQueued = true;
    hold.unlock();
    w.Changed.notify_all();
    file.DataBytes += count * 4;
    return true;
}

bool CommitRender(RenderFile& file, std::string& why) {
    if (!FinishWriter(file, why)) return false;
    std::uint8_t header[44];
    WavHeader(header, static_cast<std::uint32_t>(file.DataBytes));
    if (pwrite(file.Fd, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) {
        why = std::string("The WAV file cannot be written: ") + std::strerror(errno) + ".";
        return false;
    }
    if (close(file.Fd) != 0) {
        file.Fd = -1;
        why = std::string("The WAV file cannot be written: ") + std::strerror(errno) + ".";
        return false;
    }
    file.Fd = -1;
    if (renameat(file.Folder, file.TempName.c_str(), file.Folder, file.FinalName.c_str()) != 0) {
        why = "The WAV file cannot be put in place: " + std::string(std::strerror(errno)) + ".";
        return false;
    }
    file.TempName.clear();
    close(file.Folder);
    file.Folder = -1;
    return true;
}

void AbandonRender(RenderFile& file) {
    std::string ignored;
    FinishWriter(file, ignored);
    if (file.Fd >= 0) close(file.Fd);
    file.Fd = -1;
    if (file.Folder >= 0 && !file.TempName.empty()) unlinkat(file.Folder, file.TempName.c_str(), 0);
    file.TempName.clear();
    if (file.Folder >= 0) close(file.Folder);
    file.Folder = -1;
}

// Frames taken in one write: the loop renders this much between looks at the keys.
constexpr std::size_t RenderChunk = 32768;

// The one render of the run, for the clean-up at an ending signal.
RenderFile* Rendering = nullptr;

void RemovePartAtEnd(int) {
    if (Rendering && Rendering->Folder >= 0 && !Rendering->TempName.empty())
        unlinkat(Rendering->Folder, Rendering->TempName.c_str(), 0);
}

class WavOut final : public SoundOut {
public:
    ~WavOut() override { Forget(); }
    bool Open(const std::string& folder, const std::string& finalName, std::uint64_t maxDataBytes, std::string& why) {
        // A file size limit must give a write error here, not kill the player mid-file.
        posix::ending::IgnoreFileSizeLimit();
        // The ending signals wait while the file is made and its clean-up added: one that came
        // in between would leave the file behind. The writer thread keeps them waiting; the
        // clean-up runs on this one.
        posix::ending::Held held;
        bool opened = OpenRender(File, folder, finalName, maxDataBytes, why);
        if (opened) {
            Rendering = &File;
            posix::ending::Add(RemovePartAtEnd);
        }
        return opened;
    }
    std::size_t Room() override { return RenderChunk; }
    bool Write(const std::int16_t* frames, std::size_t count, std::string& why) override {
        return File.Writer && WriteRender(File, frames, count, why);
    }
    void Pause() override {}
    void Resume() override {}
    // Nothing written can be taken back: a file takes what comes next only.
    std::uint64_t Rewritable() override { return Frames(); }
    bool Rewrite(std::uint64_t, const std::int16_t* frames, std::size_t count, std::string& why) override {
        return Write(frames, count, why);
    }
    std::uint64_t Heard() override { return Frames(); }
    std::uint64_t Written() override { return Frames(); }
    void Finish() override {}
    bool Drained() override { return true; }
    bool Lost(std::string&) override { return false; }
    int WakeFd() override { return -1; }
    void TakeWake() override {}
    bool Close(bool complete, std::string& why) override {
        bool ok = !complete || CommitRender(File, why);
        Forget();
        return ok;
    }

private:
    std::uint64_t Frames() const { return File.DataBytes / 4; }
    void Forget() {
        if (Rendering == &File) {
            posix::ending::Remove(RemovePartAtEnd);
            Rendering = nullptr;
        }
        AbandonRender(File);
    }
    RenderFile File;
};

}  // namespace

std::unique_ptr<SoundOut> OpenWavOut(const std::string& folder, const std::string& finalName, std::string& why,
                                     std::uint64_t maxDataBytes) {
    auto out = std::make_unique<WavOut>();
    if (!out->Open(folder, finalName, maxDataBytes, why)) return nullptr;
    return out;
}

}  // namespace player

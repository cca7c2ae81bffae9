#include "platform/fake/fake_platform.h"

#include <cstdio>
#include <cstdlib>

namespace fake {

FakeVideo::FakeVideo() {
    for (platform::Cell& c : Colour.Cells) c = {' ', 0x07};
    for (platform::Cell& c : Mono.Cells) c = {' ', 0x07};
}

void FakeVideo::Teletype(std::uint8_t ch, std::uint8_t) { TeletypeLog.push_back(static_cast<char>(ch)); }

std::string FakeVideo::RowText(int row, int from, int to, bool mono) const {
    const platform::Page& page = mono ? Mono : Colour;
    std::string s;
    for (int c = from; c <= to; ++c) s.push_back(static_cast<char>(page.At(c, row).Char));
    return s;
}

std::uint8_t FakeVideo::AttrAt(int column, int row, bool mono) const {
    return (mono ? Mono : Colour).At(column, row).Attr;
}

std::uint8_t FakeVideo::CharAt(int column, int row, bool mono) const {
    return (mono ? Mono : Colour).At(column, row).Char;
}

bool FakeKeyboard::WaitForKey(int milliseconds) {
    Waits.push_back(milliseconds);
    if (!Pending.empty()) return true;
    if (!Later.empty()) {
        Pending.insert(Pending.end(), Later.begin(), Later.end());
        Later.clear();
        return true;
    }
    Time.Advance(milliseconds);
    if (++EmptyWaits >= IdleLimit) {
        RanDry = true;
        Pending.push_back(27);
        return true;
    }
    return false;
}

std::uint8_t FakeKeyboard::ReadKey() {
    if (Pending.empty()) {
        RanDry = true;
        return 27;
    }
    EmptyWaits = 0;
    std::uint8_t b = Pending.front();
    Pending.pop_front();
    return b;
}

void FakeClock::Set(int hours, int minutes, int seconds, int hundredths) {
    Now = {static_cast<std::uint16_t>(hours), static_cast<std::uint16_t>(minutes), static_cast<std::uint16_t>(seconds),
           static_cast<std::uint16_t>(hundredths)};
}

void FakeClock::Advance(int milliseconds) {
    long cs = ((static_cast<long>(Now.Hours) * 60 + Now.Minutes) * 60 + Now.Seconds) * 100 + Now.Hundredths;
    cs = (cs + milliseconds / 10) % (24L * 3600 * 100);
    Now.Hundredths = static_cast<std::uint16_t>(cs % 100);
    Now.Seconds = static_cast<std::uint16_t>(cs / 100 % 60);
    Now.Minutes = static_cast<std::uint16_t>(cs / 6000 % 60);
    Now.Hours = static_cast<std::uint16_t>(cs / 360000);
}

void FakePrograms::TakeWaitingKeys() {
    Held.append(Keys.Pending.begin(), Keys.Pending.end());
    Keys.Pending.clear();
}

void FakePrograms::HandOverVectors() {
    TakeWaitingKeys();
    HandedOver = true;
    Log.push_back("handover");
}

void FakePrograms::TakeBackVectors() {
    HandedOver = false;
    Log.push_back("takeback");
    Keys.Pending.assign(Held.begin(), Held.end());
    Held.clear();
}

int FakePrograms::RunProgram(const PathText& path, const platform::TailText& tail) {
    Log.push_back("run");
    if (path.Empty()) return 2;
    TakeWaitingKeys();
    Runs.push_back({path.Str(), tail.Str(), Files.CurrentDir().Str(), HandedOver, Held});
    Held.clear();
    if (DuringRun) DuringRun();
    return 0;
}

void FakeBreak::Terminate(int exitCode) {
    std::string what = Describe ? Describe() : Video.TeletypeLog;
    std::fprintf(stderr, "%s\n", what.c_str());
    std::fflush(stderr);
    std::_Exit(exitCode);
}

FakePlatform::FakePlatform() {
    Env.Entries = {"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\DOS"};
    Break.Describe = [this] {
        std::string tty;
        for (char c : Video.TeletypeLog)
            tty += (c == '\r' ? std::string("<CR>") : c == '\n' ? std::string("<LF>") : std::string(1, c));
        return "teletype=" + tty + " keys=" + std::to_string(Keys.Pending.size()) +
               " handbacks=" + std::to_string(Video.HandBacks) + " shape=" + std::to_string(Video.ShapeStart) +
               " cwd=" + Files.CurrentDir().Str();
    };
}

void FakePlatform::Install() {
    platform::Services s;
    s.Video = &Video;
    s.Cursor = &Video;
    s.Display = &Video;
    s.Keys = &Keys;
    s.Sound = &Speaker;
    s.Time = &Clock;
    s.Files = &Files;
    s.Env = &Env;
    s.Run = &Programs;
    s.Args = &Args;
    s.Break = &Break;
    platform::UseServices(s);
}

}  // namespace fake

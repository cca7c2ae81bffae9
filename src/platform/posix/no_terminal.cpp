#include "platform/posix/no_terminal.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/platform.h"
#include "platform/posix/posix_cmdline.h"
#include "platform/posix/posix_files.h"
#include "platform/vt/cp437.h"

namespace posix {

namespace {

// A display that is a stream of lines: what is written through the cursor goes to
// standard output as UTF-8 with a line feed for each line end; it has no cursor, no
// colours and no keyboard.
class PlainOutput final : public platform::VideoPage,
                          public platform::CursorShape,
                          public platform::DisplayType,
                          public platform::BreakWatch {
public:
    platform::Page& ColourPage() override { return Colour; }
    platform::Page& MonoPage() override { return Mono; }
    bool InTextMode() override { return true; }
    void SetColourTextMode() override {}
    void StartCursor(int& column, int& row) override { column = row = 1; }
    void PlaceCursor(int, int) override {}
    void Teletype(std::uint8_t ch, std::uint8_t) override {
        if (ch == 10) {
            std::fputc('\n', stdout);
        } else if (ch != 13 && ch != 7 && ch != 8) {
            char utf8[4];
            std::fwrite(utf8, 1, vt::EncodeUtf8(vt::Cp437Glyph(ch), utf8), stdout);
        }
    }
    void Cleared() override {}
    void HandBack() override { std::fflush(stdout); }

    void SetCursorShape(std::uint8_t, std::uint8_t) override {}
    bool IsMonochrome() override { return false; }

    void Watch() override {}
    bool BreakPending() override { return false; }
    [[noreturn]] void Terminate(int exitCode) override {
        std::fflush(stdout);
        std::_Exit(exitCode);
    }

private:
    platform::Page Colour{};
    platform::Page Mono{};
};

}  // namespace

int RunWithoutTerminal(int argc, char** argv, int (*shellMain)(), bool (*helpRequested)(), const char* why) {
    static PlainOutput output;
    static PosixFiles files;
    static PosixCommandLine args(argc, argv, files);
    platform::Services s;
    s.Video = &output;
    s.Cursor = &output;
    s.Display = &output;
    s.Break = &output;
    s.Files = &files;
    s.Args = &args;
    platform::UseServices(s);
    if (!helpRequested()) {
        std::fprintf(stderr, "quirnet: %s\n", why);
        return 1;
    }
    int code = shellMain();
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fputs("quirnet: cannot write to standard output\n", stderr);
        return 1;
    }
    return code;
}

}  // namespace posix

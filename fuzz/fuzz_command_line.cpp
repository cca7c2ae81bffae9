// The command line: any argument list, read over the fake platform. The options may only
// change through the four exact switches, and only a help request writes anything.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "catalogue/start_state.h"
#include "platform/fake/fake_platform.h"
#include "screen/text_screen.h"
#include "shell/startup.h"

namespace {

void Fail(const char* what) {
    std::fprintf(stderr, "fuzz_command_line: %s\n", what);
    std::abort();
}

std::string Upper(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return out;
}

}  // namespace

// Input: one byte of starting options (bit 0 ADLIB, bit 1 TRAKBLASTER), then the
// arguments separated by newlines; any other byte, blanks and controls included, stays
// inside its argument, a superset of what the platform ever hands over.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    fake::FakePlatform p;
    p.Install();
    StartTextScreen();
    TakeStartAttr();
    const bool adlib = (data[0] & 1) != 0, trak = (data[0] & 2) != 0;
    ShellOptions.AdlibEnabled = adlib;
    ShellOptions.TrakEnabled = trak;

    std::string arg;
    for (std::size_t i = 1; i < size; ++i) {
        if (data[i] == '\n') {
            p.Args.Args.push_back(arg);
            arg.clear();
        } else {
            arg.push_back(static_cast<char>(data[i]));
        }
    }
    if (size > 1) p.Args.Args.push_back(arg);

    // What the switches should leave: the whole argument, upper-cased, is the switch.
    bool wantAdlib = adlib, wantTrak = trak, wantHelp = false;
    for (const std::string& a : p.Args.Args) {
        const std::string u = Upper(a);
        if (u == "?" || u == "HELP") {
            wantHelp = true;
            break;
        }
        if (u == "+A")
            wantAdlib = true;
        else if (u == "-A")
            wantAdlib = false;
        else if (u == "+T")
            wantTrak = true;
        else if (u == "-T")
            wantTrak = false;
    }

    const bool help = ReadCommandLine();
    if (help != wantHelp) Fail("help request not recognised as such");
    if (ShellOptions.AdlibEnabled != wantAdlib) Fail("AdlibEnabled changed by something else than a switch");
    if (ShellOptions.TrakEnabled != wantTrak) Fail("TrakEnabled changed by something else than a switch");
    if (p.Video.TeletypeLog.empty() == help) Fail("text written without a help request, or help without text");
    return 0;
}

// The interpreter's command tail: words of any bytes. Whatever parses must come out the
// same when written back as a tail, and no redirection may slip through as an argument.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "quirnet-cmd/cmd_tail.h"

namespace {

void Fail(const char* what) {
    std::fprintf(stderr, "fuzz_cmd_tail: %s\n", what);
    std::abort();
}

bool IsRedirection(const std::string& w) { return !w.empty() && (w[0] == '<' || w[0] == '>'); }

}  // namespace

// Input: the words, separated by NUL (which no argument can hold).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> words(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            words.emplace_back();
        else
            words.back().push_back(static_cast<char>(data[i]));
    }
    for (const std::string& w : words) (void)cmd::IsNulDevice(w);

    const cmd::CmdTail tail = cmd::ParseTail(words);
    if (!tail.Error.empty()) return 0;

    if (tail.Program.empty() || IsRedirection(tail.Program)) Fail("a bad program name accepted");
    for (const std::string& a : tail.Args)
        if (a.empty() || IsRedirection(a)) Fail("an empty word or a redirection taken as an argument");
    if (IsRedirection(tail.InputFile) || IsRedirection(tail.OutputFile)) Fail("a redirection taken as a file name");
    if (tail.Append && tail.OutputFile.empty()) Fail("append without an output file");
    std::size_t nonEmpty = 0;
    for (const std::string& w : words) nonEmpty += !w.empty();
    if (tail.Args.size() + 2 > nonEmpty) Fail("more words came out than went in");

    // Written back as "/c PROGRAM ARGS < IN > OUT", the tail must read the same.
    std::vector<std::string> again = {"/C", tail.Program};
    again.insert(again.end(), tail.Args.begin(), tail.Args.end());
    if (!tail.InputFile.empty()) {
        again.push_back("<");
        again.push_back(tail.InputFile);
    }
    if (!tail.OutputFile.empty()) again.push_back((tail.Append ? ">>" : ">") + tail.OutputFile);
    const cmd::CmdTail back = cmd::ParseTail(again);
    if (!back.Error.empty()) Fail("a parsed tail does not parse again");
    if (back.Program != tail.Program || back.Args != tail.Args || back.InputFile != tail.InputFile ||
        back.OutputFile != tail.OutputFile || back.Append != tail.Append)
        Fail("a parsed tail reads differently written back");
    return 0;
}

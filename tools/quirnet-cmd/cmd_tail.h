// The command tail of the bundled interpreter, read without touching anything: it is
// fed with every kind of text, so it only splits and classifies.
#pragma once

#include <string>
#include <vector>

namespace cmd {

struct CmdTail {
    std::string Program;
    std::vector<std::string> Args;
    std::string InputFile;   // empty: standard input as it is
    std::string OutputFile;  // empty: standard output as it is
    bool Append = false;     // ">>" rather than ">"
    std::string Error;       // not empty: the tail cannot run, and why
};

// The arguments after the interpreter's own name: "/c" (either case), PROGRAM, then its
// arguments mixed with "> FILE", ">> FILE" and "< FILE", the file also glued on (">NUL").
// A later redirection of the same stream replaces an earlier one. Empty words are skipped.
CmdTail ParseTail(const std::vector<std::string>& words);

// "NUL" in any case, the device that swallows everything.
bool IsNulDevice(const std::string& word);

}  // namespace cmd

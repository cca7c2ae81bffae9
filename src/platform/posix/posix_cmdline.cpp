#include "platform/posix/posix_cmdline.h"

#include "platform/posix/own_program.h"

namespace posix {

namespace {

bool Separates(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return u <= ' ' || u == 0x7F;
}

}  // namespace

std::vector<std::string> CommandWords(int argc, char** argv) {
    std::string tail;
    for (int i = 1; i < argc && argv[i]; ++i) {
        if (i > 1) tail += ' ';
        tail += argv[i];
    }
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < tail.size()) {
        while (i < tail.size() && Separates(tail[i])) ++i;
        std::size_t start = i;
        while (i < tail.size() && !Separates(tail[i])) ++i;
        if (i > start) words.push_back(tail.substr(start, i - start));
    }
    return words;
}

PosixCommandLine::PosixCommandLine(int argc, char** argv, PosixFiles& files)
    : Words(CommandWords(argc, argv)), Files(files) {}

std::string_view PosixCommandLine::Arg(std::size_t index) {
    return index < Words.size() ? std::string_view(Words[index]) : std::string_view();
}

LongText PosixCommandLine::ProgramPath() {
    const std::string& file = OwnProgramFile();
    return file.empty() ? LongText() : Files.DosPathOf(file);
}

}  // namespace posix

// The command line of the process as a DOS program gets it: the arguments after the
// program's own name joined with one blank into one tail, and that tail read back word by
// word, split at blanks and control characters with no quoting ('-A -T' is two words);
// and the program file's path in DOS form.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/posix_files.h"

namespace posix {

// The words of the arguments after argv[0], as described above.
std::vector<std::string> CommandWords(int argc, char** argv);

class PosixCommandLine : public platform::CommandLine {
public:
    PosixCommandLine(int argc, char** argv, PosixFiles& files);

    std::size_t ArgCount() override { return Words.size(); }
    std::string_view Arg(std::size_t index) override;
    LongText ProgramPath() override;

private:
    std::vector<std::string> Words;
    PosixFiles& Files;
};

}  // namespace posix

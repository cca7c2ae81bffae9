// The command-line conventions of a Linux program, answered before the terminal is taken:
// --help writes the usage text and --version the version to standard output.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace posix {

extern const std::string_view UsageText;
// "quirnet 1.51"
std::string VersionText();

// The first --help or --version among the words is answered on standard output; the
// result is then the exit code (0, or 1 when the text could not be written). None when
// neither word is there.
std::optional<int> AnswerInfoRequest(const std::vector<std::string>& words);

}  // namespace posix

// Host paths as the file service handles them: split, joined and made canonical.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace posix {

// The process's working directory; empty when it cannot be had.
std::string WorkingDirectory();
// The components of a path, empty ones (doubled slashes) left out.
std::vector<std::string> SplitHost(std::string_view path);
std::string JoinHost(const std::string& folder, const std::vector<std::string>& parts);
// Absolute, without ".", ".." and doubled slashes, links resolved as far as the path
// exists, so folders compare as the kernel sees them.
std::string Canonical(const std::string& path);
bool IsFolder(const std::string& path);

}  // namespace posix

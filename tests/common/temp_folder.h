// The one temporary folder of the tests: made fresh under $TMPDIR or /tmp (its real path,
// links resolved), removed with everything in it when the test ends, modes put back first
// so that a folder a test locked can go too. Its name is an 8.3 name of its own: a longer
// one gets an alias that depends on the other folders of its kind, which tests running side
// by side create and remove meanwhile.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testutil {

struct TempFolder {
    std::string Path;
    const std::string& Root = Path;  // the name the file-system tests know it by

    TempFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/qtXXXXXX";
        if (!mkdtemp(pattern.data())) {
            ADD_FAILURE() << "cannot make a temporary folder";
            return;
        }
        char* real = realpath(pattern.c_str(), nullptr);
        Path = real ? real : pattern;
        std::free(real);
    }
    ~TempFolder() {
        if (Path.empty()) return;
        nftw(
            Path.c_str(),
            [](const char* p, const struct stat*, int kind, FTW*) {
                if (kind == FTW_D || kind == FTW_DNR) chmod(p, 0700);
                return 0;
            },
            16, FTW_PHYS);
        nftw(
            Path.c_str(), [](const char* p, const struct stat*, int, FTW*) { return remove(p); }, 16,
            FTW_DEPTH | FTW_PHYS);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string operator/(const std::string& rel) const { return Path + "/" + rel; }
    // A folder inside, made with its parents if missing.
    std::string Dir(const std::string& rel) const {
        std::string p = *this / rel;
        std::error_code ignored;
        std::filesystem::create_directories(p, ignored);
        return p;
    }
    // A file inside with these contents and mode.
    std::string File(const std::string& rel, const std::string& contents = "x", mode_t mode = 0644) const {
        std::string p = *this / rel;
        int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
        if (fd >= 0) {
            if (write(fd, contents.data(), contents.size()) < 0) ADD_FAILURE() << "write " << p;
            fchmod(fd, mode);
            close(fd);
        } else {
            ADD_FAILURE() << "cannot create " << p;
        }
        return p;
    }
};

}  // namespace testutil

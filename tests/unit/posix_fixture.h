// Real temporary folders for the posix file-system, environment and program tests, and a
// fixture that puts the working directory and the drive variables back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "temp_folder.h"

namespace posixtest {

using TempTree = testutil::TempFolder;

// Sets or clears environment variables and puts them back when it ends.
class EnvGuard {
public:
    void Set(const std::string& name, const std::optional<std::string>& value) {
        if (!Saved.count(name)) {
            const char* old = std::getenv(name.c_str());
            Saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    ~EnvGuard() {
        for (auto& [name, value] : Saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> Saved;
};

inline std::string Cwd() {
    char buf[4096];
    return getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

// Keeps the test's working directory and drive variables as they were.
class PosixTest : public ::testing::Test {
protected:
    void SetUp() override {
        StartCwd = Cwd();
        for (char l = 'A'; l <= 'Z'; ++l) Env.Set(std::string("QUIRNET_DRIVE_") + l, std::nullopt);
    }
    void TearDown() override {
        if (!StartCwd.empty() && chdir(StartCwd.c_str()) != 0) ADD_FAILURE() << "cannot go back";
    }
    void Enter(const std::string& hostDir) { ASSERT_EQ(chdir(hostDir.c_str()), 0) << hostDir; }

    std::string StartCwd;
    EnvGuard Env;
};

}  // namespace posixtest

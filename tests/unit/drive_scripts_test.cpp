// The script that lays out the demo drive.
#include <gtest/gtest.h>

#include <climits>

#include "dosnames/dosname.h"
#include "dosnames/folder_names.h"
#include "tool_run.h"

using namespace toolrun;

namespace {

std::string Script(const std::string& name) { return std::string(QUIRNET_SOURCE_DIR) + "/scripts/" + name; }

ToolRun Bash(const std::string& cwd, std::vector<std::string> args, std::vector<std::string> env = EnvWith({})) {
    args.insert(args.begin(), "bash");
    return RunTool(cwd, "/bin/bash", args, env);
}

std::string LinkTarget(const std::string& path) {
    char buf[PATH_MAX];
    ssize_t n = readlink(path.c_str(), buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

std::string RealTool(const std::string& name) {
    char buf[PATH_MAX];
    return realpath(Tool(name).c_str(), buf) ? std::string(buf) : std::string();
}

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string Contents(const std::string& folder) {
    std::string all;
    for (const std::string& name : Listing(folder))
        all += name + "=" +
               (LinkTarget(folder + "/" + name).empty() ? ReadFile(folder + "/" + name)
                                                        : "-> " + LinkTarget(folder + "/" + name)) +
               "\n";
    return all;
}

}  // namespace

// Every song the demo drive offers plays through the interpreter as the shell starts it.
TEST(DemoDrive, HoldsPlayersAndSongsThatPlayAndIsTheSameWhenMadeAgain) {
    TempDir drive, render;
    ToolRun made = Bash(drive.Path, {Script("make-demo-drive.sh"), drive.Path, QUIRNET_BUILD_DIR});
    ASSERT_TRUE(made.Exited(0)) << made.Err;
    const std::string adlib = drive / "adlib", trakblas = drive / "trakblas";
    for (const std::string& link : {adlib + "/playrol.exe", adlib + "/play.exe", trakblas + "/trak.exe"})
        EXPECT_EQ(LinkTarget(link), RealTool("quirnet-player")) << link;
    EXPECT_TRUE(Exists(adlib + "/standard.bnk"));

    std::vector<std::string> tails[2];  // adlib, trakblas
    int rol = 0, mus = 0, musWithoutSnd = 0, mod = 0, longNames = 0;
    std::vector<std::string> names = Listing(adlib);
    std::vector<std::string> dos = dosname::DosNamesForFolder(names);
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::string base = dos[i].substr(0, dos[i].size() - 4);
        if (EndsWith(dos[i], ".ROL")) {
            ++rol;
            tails[0].push_back(" /c playrol.exe " + base + ".rol > NUL");
        } else if (EndsWith(dos[i], ".MUS")) {
            bool snd = std::find(dos.begin(), dos.end(), base + ".SND") != dos.end();
            if (!snd) {
                ++musWithoutSnd;
                continue;
            }
            ++mus;
            tails[0].push_back(" /c play.exe " + base + ".mus " + base + ".snd > NUL");
        }
    }
    names = Listing(trakblas);
    dos = dosname::DosNamesForFolder(names);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!EndsWith(dos[i], ".MOD")) continue;
        ++mod;
        if (dosname::Upper(names[i]) != dos[i]) ++longNames;
        tails[1].push_back(" /c trak.exe " + dos[i].substr(0, dos[i].size() - 4) + ".mod");
    }
    EXPECT_GE(rol, 2);
    EXPECT_GE(mus, 2);
    EXPECT_EQ(musWithoutSnd, 1);
    EXPECT_GE(mod, 2);
    EXPECT_EQ(longNames, 1);

    std::vector<std::string> env = EnvWith({{"QUIRNET_RENDER_DIR", render.Path}});
    for (int f = 0; f < 2; ++f) {
        for (const std::string& tail : tails[f]) {
            SCOPED_TRACE(tail);
            std::vector<std::string> argv = {"quirnet-cmd"};
            std::string w;
            for (char c : tail + " ") {
                if (c != ' ')
                    w += c;
                else if (!w.empty()) {
                    argv.push_back(w);
                    w.clear();
                }
            }
            ToolRun r = RunTool(f == 0 ? adlib : trakblas, Tool("quirnet-cmd"), argv, env);
            EXPECT_TRUE(r.Exited(0)) << r.Err;
        }
    }
    EXPECT_EQ(Listing(render.Path).size(), tails[0].size() + tails[1].size());
    for (const std::string& wav : Listing(render.Path)) EXPECT_GT(MeasureWav(render / wav).Rms, 0.01) << wav;

    std::string before = Contents(adlib) + Contents(trakblas);
    ASSERT_TRUE(Bash(drive.Path, {Script("make-demo-drive.sh"), drive.Path, QUIRNET_BUILD_DIR}).Exited(0));
    EXPECT_EQ(Contents(adlib) + Contents(trakblas), before);
}

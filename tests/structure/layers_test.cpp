// Every #include of src/ and tools/ read against the table of layers in doc/architecture.md:
// a file may include its own layer and the layers its row names, nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path Root = QUIRNET_SOURCE_DIR;

struct Layer {
    std::vector<std::string> Libraries;  // the CMake targets its files are built into
    std::vector<std::string> Paths;      // folders or files, from the root
    std::set<std::string> Includes;      // the layers it may include
};
using Layers = std::map<std::string, Layer>;

std::vector<std::string> Cells(const std::string& row) {
    std::vector<std::string> cells;
    std::stringstream in(row);
    std::string cell;
    std::getline(in, cell, '|');  // before the first bar
    while (std::getline(in, cell, '|')) cells.push_back(cell);
    return cells;
}

// The words in backticks.
std::vector<std::string> Quoted(const std::string& cell) {
    std::vector<std::string> words;
    static const std::regex quoted("`([^`]+)`");
    for (std::sregex_iterator i(cell.begin(), cell.end(), quoted), end; i != end; ++i) words.push_back((*i)[1]);
    return words;
}

// The table whose header starts "| Layer |": the layer, its library, its folders, the layers
// it may include, what it is.
Layers ReadTable(std::string& problem) {
    std::ifstream doc(Root / "doc/architecture.md");
    Layers layers;
    bool inTable = false;
    for (std::string line; std::getline(doc, line);) {
        if (line.rfind("| Layer |", 0) == 0) {
            inTable = true;
            continue;
        }
        if (!inTable || line.rfind("|---", 0) == 0) continue;
        if (line.rfind("|", 0) != 0) break;
        const std::vector<std::string> cells = Cells(line);
        const std::vector<std::string> name = cells.empty() ? std::vector<std::string>{} : Quoted(cells[0]);
        if (cells.size() < 4 || name.size() != 1) {
            problem = "a row of the table of layers reads wrong: " + line;
            return {};
        }
        Layer& layer = layers[name[0]];
        layer.Libraries = Quoted(cells[1]);
        layer.Paths = Quoted(cells[2]);
        for (const std::string& other : Quoted(cells[3])) layer.Includes.insert(other);
    }
    if (layers.empty()) problem = "doc/architecture.md has no table of layers (a header \"| Layer |\")";
    return layers;
}

// The layer whose path holds the file most closely, or "" for none.
std::string LayerOf(const Layers& layers, const std::string& file) {
    std::string best;
    std::size_t bestLength = 0;
    for (const auto& [name, layer] : layers)
        for (const std::string& path : layer.Paths) {
            const bool holds = file == path || (file.size() > path.size() && file.compare(0, path.size(), path) == 0 &&
                                                file[path.size()] == '/');
            if (holds && path.size() > bestLength) best = name, bestLength = path.size();
        }
    return best;
}

std::vector<std::string> SourceFiles() {
    std::vector<std::string> files;
    for (const char* top : {"src", "tools"})
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(Root / top)) {
            const std::string ext = e.path().extension().string();
            if (e.is_regular_file() && (ext == ".h" || ext == ".cpp"))
                files.push_back(fs::relative(e.path(), Root).generic_string());
        }
    return files;
}

std::vector<std::string> IncludesOf(const std::string& file) {
    std::ifstream in(Root / file);
    static const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::vector<std::string> found;
    std::smatch m;
    for (std::string line; std::getline(in, line);)
        if (std::regex_search(line, m, include)) found.push_back(m[1]);
    return found;
}

// Where an include is found as the build finds it: beside the file, else under src/ or
// tools/ (the libraries' include folders); "" when nowhere.
std::string Resolve(const std::string& file, const std::string& include) {
    const fs::path candidates[] = {fs::path(file).parent_path() / include, fs::path("src") / include,
                                   fs::path("tools") / include};
    for (const fs::path& c : candidates)
        if (fs::is_regular_file(Root / c)) return c.lexically_normal().generic_string();
    return {};
}

using Links = std::map<std::string, std::set<std::string>>;

// Every library and program with what it links, as the build wrote it
// (tests/CMakeLists.txt): "target: linked linked ...".
Links ReadLinks() {
    Links direct;
    std::ifstream in(QUIRNET_LIBRARY_LINKS);
    for (std::string line; std::getline(in, line);) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::stringstream linked(line.substr(colon + 1));
        std::set<std::string>& mine = direct[line.substr(0, colon)];
        for (std::string name; linked >> name;) mine.insert(name);
    }
    return direct;
}

// What each links, directly or through others.
Links Reach(const Links& direct) {
    Links reach;
    for (const auto& [target, links] : direct) {
        std::vector<std::string> todo(links.begin(), links.end());
        std::set<std::string>& all = reach[target];
        while (!todo.empty()) {
            const std::string at = todo.back();
            todo.pop_back();
            if (!all.insert(at).second || !direct.count(at)) continue;
            todo.insert(todo.end(), direct.at(at).begin(), direct.at(at).end());
        }
    }
    return reach;
}

class LayersTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string problem;
        Table = ReadTable(problem);
        ASSERT_TRUE(problem.empty()) << problem;
    }
    Layers Table;
};

TEST_F(LayersTest, TheTableIsWholeAndHasNoCircle) {
    for (const auto& [name, layer] : Table) {
        EXPECT_FALSE(layer.Paths.empty()) << name << " names no folder";
        for (const std::string& path : layer.Paths) EXPECT_TRUE(fs::exists(Root / path)) << name << ": " << path;
        for (const std::string& other : layer.Includes) EXPECT_TRUE(Table.count(other)) << name << " names " << other;
    }
    for (const std::string& file : SourceFiles()) EXPECT_NE(LayerOf(Table, file), "") << file << " is in no layer";
    // Depth first from each layer: reaching it again is a circle.
    for (const auto& [start, layer] : Table) {
        std::vector<std::string> todo(layer.Includes.begin(), layer.Includes.end());
        std::set<std::string> seen;
        while (!todo.empty()) {
            const std::string at = todo.back();
            todo.pop_back();
            ASSERT_NE(at, start) << start << " reaches itself through the table";
            if (!seen.insert(at).second || !Table.count(at)) continue;
            todo.insert(todo.end(), Table[at].Includes.begin(), Table[at].Includes.end());
        }
    }
}

TEST_F(LayersTest, EveryIncludeGoesWhereTheTableAllows) {
    std::vector<std::string> wrong;
    for (const std::string& file : SourceFiles()) {
        const std::string from = LayerOf(Table, file);
        if (from.empty()) continue;  // the other test names it
        for (const std::string& include : IncludesOf(file)) {
            const std::string target = Resolve(file, include);
            if (target.empty()) {
                wrong.push_back(file + " includes \"" + include + "\", which is in none of src/, tools/ or its folder");
                continue;
            }
            const std::string to = LayerOf(Table, target);
            if (to != from && !Table[from].Includes.count(to))
                wrong.push_back(file + " (" + from + ") includes " + target + " (" + (to.empty() ? "no layer" : to) +
                                ")");
        }
    }
    std::string list;
    for (const std::string& w : wrong) list += "\n  " + w;
    EXPECT_TRUE(wrong.empty()) << "includes against the table of layers in doc/architecture.md:" << list;
}

// An include from one library into another is one CMake declares: some library of the
// including layer links some library of the included one.
TEST_F(LayersTest, EveryIncludeBetweenLibrariesIsLinked) {
    const Links reach = Reach(ReadLinks());
    ASSERT_FALSE(reach.empty()) << "no links read from " << QUIRNET_LIBRARY_LINKS;
    for (const auto& [name, layer] : Table)
        for (const std::string& library : layer.Libraries)
            EXPECT_TRUE(reach.count(library)) << name << ": " << library << " is not a target the build lists";
    auto linked = [&](const Layer& from, const Layer& to) {
        for (const std::string& a : from.Libraries)
            for (const std::string& b : to.Libraries)
                if (a == b || (reach.count(a) && reach.at(a).count(b))) return true;
        return false;
    };
    std::set<std::string> wrong;
    for (const std::string& file : SourceFiles()) {
        const std::string from = LayerOf(Table, file);
        if (from.empty()) continue;
        for (const std::string& include : IncludesOf(file)) {
            const std::string to = LayerOf(Table, Resolve(file, include));
            if (!to.empty() && to != from && !linked(Table[from], Table[to])) wrong.insert(from + " -> " + to);
        }
    }
    std::string list;
    for (const std::string& w : wrong) list += "\n  " + w;
    EXPECT_TRUE(wrong.empty()) << "layers that include one another with no link between their libraries:" << list;
}

// A library (quirnet_*) links only libraries of the layers its own layers may include: the
// DOS names link nothing, the logic nothing but the platform interface.
TEST_F(LayersTest, EveryLibraryLinksOnlyWhatItsLayersMayInclude) {
    const Links direct = ReadLinks();
    ASSERT_FALSE(direct.empty()) << "no links read from " << QUIRNET_LIBRARY_LINKS;
    std::set<std::string> wrong;
    for (const auto& [library, links] : direct) {
        if (library.rfind("quirnet_", 0) != 0) continue;  // a program links the back end it runs on
        std::set<std::string> allowed = {library};
        for (const auto& [name, layer] : Table) {
            if (std::find(layer.Libraries.begin(), layer.Libraries.end(), library) == layer.Libraries.end()) continue;
            for (const std::string& other : layer.Includes)
                if (Table.count(other)) allowed.insert(Table[other].Libraries.begin(), Table[other].Libraries.end());
        }
        for (const std::string& link : links)
            if (direct.count(link) && !allowed.count(link)) wrong.insert(library + " -> " + link);
    }
    std::string list;
    for (const std::string& w : wrong) list += "\n  " + w;
    EXPECT_TRUE(wrong.empty()) << "links the table of layers does not allow:" << list;
}

}  // namespace

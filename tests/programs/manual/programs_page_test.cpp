#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>

namespace tarv {
namespace {

// The names in the first column of the page's tables: a row begins with "| `name` |".
std::set<std::string> names_in_tables(const std::filesystem::path& page) {
    std::ifstream in(page);
    EXPECT_TRUE(in) << page;
    static const std::regex row(R"(^\| `([^`]+)` \|)");
    std::set<std::string> names;
    std::smatch match;
    for (std::string line; std::getline(in, line);) {
        if (std::regex_search(line, match, row)) names.insert(match[1]);
    }
    return names;
}

// What the build puts in bin/, shlib/ and the file manager's plugin folder, by the names that a user sees there. A
// folder there holds files that a program or library reads, such as the console's images, and is none itself.
std::set<std::string> built_programs() {
    std::set<std::string> names;
    for (const char* folder : {"bin", "shlib", "plugins/kf5/propertiesdialog"}) {
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(BUILD_FOLDER) / folder)) {
            if (!entry.is_directory()) names.insert(entry.path().filename().string());
        }
    }
    return names;
}

std::set<std::string> without(const std::set<std::string>& all, const std::set<std::string>& these) {
    std::set<std::string> rest;
    for (const std::string& name : all) {
        if (!these.contains(name)) rest.insert(name);
    }
    return rest;
}

TEST(ProgramsPage, NamesEveryProgramAndLibraryThatTheBuildMakesAndNoOther) {
    const std::set<std::string> built = built_programs();
    const std::set<std::string> listed = names_in_tables(PROGRAMS_PAGE);
    ASSERT_FALSE(built.empty());
    EXPECT_THAT(without(built, listed), testing::IsEmpty()) << "built, but missing from docs/programs.md";
    EXPECT_THAT(without(listed, built), testing::IsEmpty()) << "in docs/programs.md, but no longer built";
}

}  // namespace
}  // namespace tarv

// The runtime against the tests' display server. A case is NAME.peer, the display server's commands, beside NAME.src,
// the program that it runs as ./program, and NAME.OTHER.src for each further object OTHER. The case holds when
// dspeer ends with 0; what passed on the link is in its output.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "display/dspeer/run.h"
#include "support/environment.h"
#include "support/runtime.h"
#include "util/strings.h"

namespace tarv {
namespace {

namespace fs = std::filesystem;

fs::path cases_folder() {
    return test::source_path("tests/display/link/cases");
}

std::vector<std::string> all_cases() {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(cases_folder())) {
        if (entry.path().extension() == ".peer") names.push_back(entry.path().stem().string());
    }
    std::ranges::sort(names);
    return names;
}

void install_objects(const test::Environment& environment, const std::string& name) {
    std::vector<fs::path> sources;
    for (const fs::directory_entry& entry : fs::directory_iterator(cases_folder())) {
        const std::string file = entry.path().filename().string();
        if (file.starts_with(name + ".") && file.ends_with(".src")) sources.push_back(entry.path());
    }
    std::ranges::sort(sources);
    for (const fs::path& source : sources) {
        const std::string middle = source.stem().string().substr(name.size());
        const std::string object = middle.empty() ? "program" : middle.substr(1);
        test::install_program(environment, object, test::read_file(source.string()));
    }
}

class Case : public testing::TestWithParam<std::string> {};

TEST_P(Case, DoesWhatItsScriptSays) {
    const std::string& name = GetParam();
    test::Environment environment;
    install_objects(environment, name);
    const test::ProgramResult result = test::run_program({.program = test::build_path("test/dspeer"),
                                                          .arguments = {(cases_folder() / (name + ".peer")).string()},
                                                          .directory = environment.root()});
    EXPECT_EQ(result.status, 0) << result.output << result.errors;
}

INSTANTIATE_TEST_SUITE_P(, Case, testing::ValuesIn(all_cases()), [](const auto& info) { return info.param; });

}  // namespace
}  // namespace tarv

// The runtime against the tests' display server. A case is NAME.peer, the display server's commands, beside NAME.src,
// the program that it runs as ./program, NAME.OTHER.src for each further object OTHER, NAME.FORM.form for each
// form file that formgen writes from its description, in the user's language 2, and NAME.FILE.dd for each file of
// the data dictionary that the objects read when they are compiled, and NAME.utft when its environment keeps its texts
// in UTF-T. The case holds when dspeer ends with 0; what passed on the link is in its output.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "display/dspeer/run.h"
#include "display/formgen/formgen.h"
#include "support/environment.h"
#include "support/runtime.h"
#include "support/sample_dictionary.h"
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

/// "ftdsls4101" lies in application/ftdsls2/fsls41012, "dttadv999" in application/dttadv.
void install_forms(const test::Environment& environment, const std::string& name) {
    for (const fs::directory_entry& entry : fs::directory_iterator(cases_folder())) {
        const std::string file = entry.path().filename().string();
        const std::string stem = entry.path().stem().string();
        if (!file.starts_with(name + ".") || stem.size() <= name.size()) continue;
        const std::string form = stem.substr(name.size() + 1);
        if (file.ends_with(".dd"))
            test::write_dictionary_file(environment, form, test::read_file(entry.path().string()));
        if (!file.ends_with(".form")) continue;
        auto bytes = test::formgen_write(test::read_file(entry.path().string()));
        if (auto* error = std::get_if<test::FormgenError>(&bytes)) {
            ADD_FAILURE() << file << " line " << error->line << ": " << error->text;
            continue;
        }
        environment.write("application/" + form.substr(0, 6) + "2/" + form.front() + form.substr(3) + "2",
                          std::get<std::string>(bytes));
    }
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
    test::Environment environment(fs::exists(cases_folder() / (name + ".utft")) ? test::Store::kUnicode
                                                                                : test::Store::kClassic);
    install_forms(environment, name);
    install_objects(environment, name);
    const test::ProgramResult result = test::run_program({.program = test::build_path("test/dspeer"),
                                                          .arguments = {(cases_folder() / (name + ".peer")).string()},
                                                          .directory = environment.root()});
    EXPECT_EQ(result.status, 0) << result.output << result.errors;
}

INSTANTIATE_TEST_SUITE_P(, Case, testing::ValuesIn(all_cases()), [](const auto& info) { return info.param; });

}  // namespace
}  // namespace tarv

// Runs the cases in the folders beside this file: see README.md.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "support/runtime.h"
#include "support/sample_dictionary.h"
#include "text/support/text_environment.h"
#include "util/strings.h"

namespace tarv::test {
namespace {

namespace fs = std::filesystem;

fs::path cases_folder() {
    return source_path("tests/language");
}

/// "topic/name" of each case that expects something.
std::set<std::string> all_cases() {
    std::set<std::string> cases;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(cases_folder())) {
        const fs::path& file = entry.path();
        if (file.extension() == ".out" || file.extension() == ".err") {
            // A case with both a .out and a .err file turns up twice, and the set keeps one entry:
            // topic/name.out and topic/name.err both become topic/name.
            cases.insert(file.lexically_relative(cases_folder()).replace_extension());
        }
    }
    return cases;
}

// The parameter is the "topic/name" of a case, from which the helpers derive its files. gtest
// builds a new object, and with it a new environment, for each case.
class Case : public testing::TestWithParam<std::string> {
protected:
    bool is_unicode() const { return al_strpos(GetParam(), "unicode") > 0; }
    // The extension is appended, not replaced, so dots within a case's name survive. An empty
    // extension gives the bare path, whose parent is the topic's folder.
    fs::path file(std::string_view extension) const { return fs::path(cases_folder() / GetParam()) += extension; }

    std::vector<std::string> compiler_options() const {
        const std::string line = read_file(file(".options"));
        const std::vector<std::string_view> words = split(trim(line), ' ');
        // The words are views, so they are copied into strings before the text they point into
        // goes away.
        std::vector<std::string> options(words.begin(), words.end());
        options.push_back("-I" + (cases_folder() / "include").string());
        return options;
    }

    std::string program_text(const fs::path& source) const {
        return is_unicode() ? tss(read_file(source)) : read_file(source);
    }

    void install_companions() const {
        // Directory order is unspecified; the set sorts the paths, so companions are installed in
        // a fixed order.
        const std::set<fs::path> neighbours(fs::directory_iterator(file("").parent_path()), {});
        for (const fs::path& source : neighbours) {
            const fs::path stem = source.stem();
            // A companion carries its program name between the case's name and .src: for
            // topic/main, main.helper.src has the stem main.helper and installs helper, while
            // main.src has no second extension and is skipped.
            if (source.extension() != ".src" || !stem.has_extension() || stem.stem() != file("").filename()) continue;
            install_program(environment, stem.extension().string().substr(1), program_text(source), compiler_options());
        }
    }

    std::string printed(std::vector<std::string> arguments) const {
        const ProgramResult result = run_runtime(environment, std::move(arguments));
        const std::string output = is_unicode() ? utf8(result.output) : result.output;
        // A nonzero status becomes a last line of the output, so a .out file can expect a failing
        // run: status 3 adds "exit status 3".
        return result.status == 0 ? output : output + formatted("exit status %d\n", result.status);
    }

    /// What each process that ended has used, as the scheduler's trace tells it. The trace is a flag that a program
    /// can read, so this is a run of its own.
    std::string ticks_used(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), "-dbgsched");
        std::string ticks;
        const ProgramResult result = run_runtime(environment, std::move(arguments));
        std::string_view trace = result.errors;
        while (!trace.empty()) {
            const std::string_view line = take_field(trace, '\n');
            const size_t text = line.find("process_destroy_fase_1(): ");
            // The search for ": " starts at the marker and so stops at the marker's own colon:
            // "process_destroy_fase_1(): 12 ticks" leaves "12 ticks".
            if (text != line.npos && line.ends_with(" ticks"))
                (ticks += line.substr(line.find(": ", text) + 2)) += '\n';
        }
        return ticks;
    }

    /// Processes that are killed after a fixed time, processes woken by the ends of programs outside the runtime,
    /// and programs that read the debug flags take part only in the comparison of what they print.
    bool counts_ticks() const {
        return GetParam() != "processes/killing" && GetParam() != "processes/shell" &&
               GetParam() != "builtins/environment";
    }

    // The initializer may call is_unicode because gtest sets the parameter before it constructs
    // the fixture.
    TextEnvironment environment{is_unicode() ? Store::kUnicode : Store::kClassic};
};

TEST_P(Case, DoesWhatItsFilesSay) {
    install_sample_dictionary(environment);
    add_reference_counters(environment);
    // The topic's shared files go in first, so that a case's own files replace those with the same
    // names.
    for (const fs::path& files : {file("").parent_path() / "topic.env", file(".env")}) {
        if (!fs::exists(files)) continue;
        fs::copy(files, environment.root(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
    install_companions();
    const ProgramResult compiled = compile(environment, "program", program_text(file(".src")), compiler_options());
    // A .out file means that the case must compile; a case with just a .err file must fail to.
    // With both, compilation succeeds and still has to print the expected messages.
    const bool runs = fs::exists(file(".out"));
    ASSERT_EQ(compiled.status == 0, runs) << compiled.errors;
    if (fs::exists(file(".err"))) {
        EXPECT_EQ(compiled.errors, read_file(file(".err")));
    }
    if (!runs) return;

    const std::string expected = read_file(file(".out"));
    EXPECT_EQ(printed({"./program"}), expected);
    EXPECT_EQ(printed({"-dbgcpu", "./program"}), expected) << "with -dbgcpu";
    if (counts_ticks()) {
        const std::string ticks = ticks_used({"./program"});
        // Without this check, two runs that traced nothing would compare as equal.
        EXPECT_NE(ticks, "");
        EXPECT_EQ(ticks, ticks_used({"-dbgcpu", "./program"})) << "the ticks that its processes used";
    }
    const std::string placements = read_file(file(".servers"));
    for (const std::string_view placement : split(trim(placements), '\n')) {
        if (placement.empty()) continue;
        // Each line of .servers is one placement, whose words become the lines of the table file:
        // "a b" is written as "a", then "b". The next placement overwrites it, and the output must
        // stay the same.
        environment.write("lib/tabledef6.2", replace_all(std::string(placement), " ", "\n") + '\n');
        EXPECT_EQ(printed({"./program"}), expected) << "with the tables on " << placement;
    }
}

// gtest allows no slash in a test name, so processes/killing runs as processes_killing. Two cases
// must not differ merely in "/" against "_", or their names would collide.
INSTANTIATE_TEST_SUITE_P(, Case, testing::ValuesIn(all_cases()),
                         [](const auto& info) { return replace_all(info.param, "/", "_"); });

}  // namespace
}  // namespace tarv::test

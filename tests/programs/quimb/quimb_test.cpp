/*
 * Runs the quimb program against built libraries, with a new Environment in each test, and
 * compares the exit status and the text on standard error. The real libraries supply true version
 * data, while a small test library answers with the number of the field it was asked for. The
 * printed text then shows which field numbers an option reads.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "support/environment.h"

namespace tarv::test {
namespace {

using testing::HasSubstr;

TEST(Quimb, PrintsTheFieldsOfEachLibraryInItsOrder) {
    const Environment environment;
    for (const char* library : {"shlib/dorvel.so", "shlib/pelgarlib.so"}) {
        const ProgramResult result = environment.run("quimb", {"-lv", "-cv", "-pv", "-bv", "-ov", build_path(library)});
        EXPECT_EQ(result.status, 0) << library << result.errors;
        EXPECT_THAT(result.errors, testing::MatchesRegex(".+\nDLL version       : .+\nPort number       : (.+)\n"
                                                         "Component version : .+\nProduct version   : .+\n"
                                                         "Build properties  : .+\nPort number       : .+\n"));
        EXPECT_EQ(result.output, "");
    }
    // The options come as -pv -cv, yet the component version is printed first, so the order of the
    // lines belongs to the program and not to the command line. The pattern has to match the whole
    // text.
    const ProgramResult two = environment.run("quimb", {"-pv", "-cv", build_path("shlib/dorvel.so")});
    EXPECT_THAT(two.errors, testing::MatchesRegex("Component version : .+\nProduct version   : .+\n"));
}

TEST(Quimb, FailsWithoutAVersionFunctionOrALibrary) {
    const Environment environment;
    const std::string tarvmsg = build_path("shlib/tarvmsg.so");
    const ProgramResult missing = environment.run("quimb", {"-lv", "-pv", tarvmsg});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.errors, "quimb: Unable to find required symbol in library " + tarvmsg + "\nquimb: Unable to " +
                                  "find required symbol in library " + tarvmsg + "\n");

    const std::pair<std::vector<std::string>, const char*> refusals[] = {
        {{tarvmsg}, "Usage: quimb <options [options...]> <shared library>\noptions:\n"},
        {{"-lv"}, "Usage: quimb"},
        {{"-xv", tarvmsg}, "Usage: quimb"},
        {{"-lv", "no/such.so"}, "quimb: Could not access file no/such.so, exiting...\n"},
        {{"-lv", "lib/resources"}, ""},
    };
    // The file exists but is no shared object, unlike no/such.so, which is refused because it
    // cannot be accessed. It has to be written before the loop runs the program.
    environment.write("lib/resources", "not a library\n");
    for (const auto& [arguments, message] : refusals) {
        const ProgramResult result = environment.run("quimb", arguments);
        EXPECT_EQ(result.status, 1) << message;
        EXPECT_THAT(result.errors, HasSubstr(message));
    }
}

/// A library without a version function of its own name is asked through get_version; a field it has no value for
/// fails the run.
TEST(Quimb, AsksTheCommonVersionFunctionAndFailsOnAFieldWithoutValue) {
    const Environment environment;
    const std::string library = build_path("test/quimb/reported.so");
    // The library answers "field N", so the text shows what was asked: -lv reads 102, 100 and 0,
    // -pv reads 105 and -ov reads 0 once more at the end.
    const ProgramResult read = environment.run("quimb", {"-ov", "-pv", "-lv", library});
    EXPECT_EQ(read.status, 0) << read.errors;
    EXPECT_EQ(read.errors,
              "field 102\nDLL version       : field 100\nPort number       : field 0\n"
              "Product version   : field 105\nPort number       : field 0\n");
    // Field 104 has an answer, but for 106 the library returns null. The label is still printed,
    // with nothing behind it, and the status becomes 1.
    const ProgramResult unread = environment.run("quimb", {"-cv", "-bv", library});
    EXPECT_EQ(unread.status, 1);
    EXPECT_EQ(unread.errors, "Component version : field 104\nBuild properties  : \n");
}

/// The name of the version function is made in a buffer of 128 bytes: a library's name of 127 characters fits, one
/// of 128 ends the run.
TEST(Quimb, RefusesALibraryNameThatTheVersionFunctionsNameCannotHold) {
    const Environment environment;
    // The extension is not counted: 127 characters and the terminating zero fill the 128 bytes.
    // Both links lead to the same library, so the length of the name is the sole difference
    // between the two runs.
    const std::string fits = environment.path(std::string(127, 'q') + ".so");
    const std::string longer = environment.path(std::string(128, 'q') + ".so");
    for (const std::string& link : {fits, longer})
        std::filesystem::create_symlink(build_path("test/quimb/reported.so"), link);
    const ProgramResult read = environment.run("quimb", {"-pv", fits});
    EXPECT_EQ(read.status, 0) << read.errors;
    EXPECT_EQ(read.errors, "Product version   : field 105\n");
    const ProgramResult refused = environment.run("quimb", {"-pv", longer});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.errors, "quimb: Internal error, buffer too small, exiting...\n");
}

TEST(Quimb, ShowsTheSmokeTestBlockWhenAsked) {
    const Environment environment;
    setenv("ALTSTQUIMB_PRINT_MEM_ALLOC", "", 1);
    const ProgramResult result = environment.run("quimb", {"-ov", build_path("shlib/dorvel.so")});
    // The variable is set in the test's own process, from which the program gets it, so it is
    // removed at once to keep it from later tests.
    unsetenv("ALTSTQUIMB_PRINT_MEM_ALLOC");
    EXPECT_EQ(result.status, 0);
    EXPECT_THAT(result.errors, HasSubstr("ALTSTQUIMB: memory achieved through the mem_alloc module = 0x"));
}

}  // namespace
}  // namespace tarv::test

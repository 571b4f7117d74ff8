/*
 * Installs the example programs from the source tree, runs them and compares what they print. A
 * single program goes through output_of, a pair of objects through output_with, and both set up a
 * new Environment for the run, so one example cannot lean on what another left behind.
 */
#include <gmock/gmock.h>

#include "support/runtime.h"

namespace tarv::test {
namespace {

std::string source_of(const std::string& example) {
    return read_file(source_path("examples/" + example));
}

std::string output_of(const std::string& example, const std::string& argument = "") {
    const Environment environment;
    install_program(environment, "example", source_of(example));
    return run_runtime(environment, {"./example", argument}).output;
}

/// As scripts/run does for an example of two objects.
std::string output_with(const std::string& example, const std::string& other, std::vector<std::string> options = {}) {
    // The other object is installed first, so it is already in place when the example is installed
    // with options that name it, such as -d ./prices.
    const Environment environment;
    install_program(environment, other, source_of(example + "." + other + ".src"));
    install_program(environment, "example", source_of(example + ".src"), std::move(options));
    return run_runtime(environment, {"-set", "TARV_OBJECTS=.", "./example"}).output;
}

TEST(Examples, TheFirstProgramGreetsAndCalculates) {
    // The date in the middle changes from day to day, so only the text on either side of it is
    // compared.
    EXPECT_THAT(output_of("hello.src", "Ada"), testing::AllOf(testing::StartsWith("Hello, Ada!\nToday is "),
                                                              testing::EndsWith(" 2191.12 after 20 years\n")));
}

TEST(Examples, TheFileIsReadBackAndSorted) {
    // The total is the sum of the lines: 18.00 + 12.50 + 8.00 = 38.50.
    EXPECT_EQ(output_of("files.src"),
              "bolt       120 x 0.15 =  18.00\n"
              "nut        250 x 0.05 =  12.50\n"
              "washer     400 x 0.02 =   8.00\n"
              "total                    38.50\n");
}

TEST(Examples, TheOrderGetsALineAndATotal) {
    EXPECT_THAT(output_of("xml.src"),
                testing::AllOf(testing::HasSubstr("total=\"38.50\""), testing::HasSubstr("item=\"washer\"")));
}

TEST(Examples, TheSecondProcessAnswersAndEnds) {
    EXPECT_EQ(output_with("messages", "speller"),
              "   7 is seven\n"
              "1007 is one zero zero seven\n"
              "2007 is two zero zero seven\n"
              "The speller has ended: 3 answers\n");
}

TEST(Examples, TheLibraryIsCalledInThreeWays) {
    EXPECT_EQ(output_with("library", "prices", {"-d", "./prices"}),
              "190.00 and 39.90 tax is 229.90\n"
              "A hundred cost 170.00 each\n"
              "One costs 200.00\n");
}

}  // namespace
}  // namespace tarv::test

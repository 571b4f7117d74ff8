#include <gmock/gmock.h>

#include "support/runtime.h"

namespace tarv::test {
namespace {

std::string output_of(const std::string& example, const std::string& argument = "") {
    const Environment environment;
    install_program(environment, "example", read_file(source_path("examples/" + example)));
    return run_runtime(environment, {"./example", argument}).output;
}

TEST(Examples, TheFirstProgramGreetsAndCalculates) {
    EXPECT_THAT(output_of("hello.src", "Ada"), testing::AllOf(testing::StartsWith("Hello, Ada!\nToday is "),
                                                              testing::EndsWith(" 2191.12 after 20 years\n")));
}

TEST(Examples, TheFileIsReadBackAndSorted) {
    EXPECT_EQ(output_of("files.src"),
              "bolt       120 x 0.15 =  18.00\n"
              "nut        250 x 0.05 =  12.50\n"
              "washer     400 x 0.02 =   8.00\n"
              "total                    38.50\n");
}

}  // namespace
}  // namespace tarv::test

// What the runtime makes of files that are no sound object, however large they are.

#include <gmock/gmock.h>

#include <filesystem>

#include "support/runtime.h"
#include "util/bytes.h"

namespace tarv::test {
namespace {

using testing::HasSubstr;

constexpr uintmax_t kThreeGigabytes = uintmax_t{3} << 30;

TEST(Objects, WhatNoCompilerWritesIsRefusedWithoutReadingItWhole) {
    const Environment environment;
    install_program(environment, "greeter", R"(function main() { vek.mesg$("hello") })");
    const std::string object = environment.read("greeter");
    ASSERT_EQ(run_runtime(environment, {"./greeter"}).output, "hello\n");

    // Both grow sparse, so that they take no room on the disk.
    std::filesystem::resize_file(environment.write("empty", ""), kThreeGigabytes);
    std::filesystem::resize_file(environment.write("padded", object), kThreeGigabytes);
    std::string no_version = object;
    ByteWriter(no_version).patch<uint32_t>(182, 0);
    environment.write("no_version", no_version);

    const std::pair<const char*, const char*> cases[] = {
        {"./empty", "Illegal object './empty'"},
        {"./padded", "the descriptions do not end the file"},
        {"./no_version", "extended header of version 0"},
    };
    for (const auto& [name, message] : cases) {
        const ProgramResult run = run_runtime(environment, {name});
        EXPECT_EQ(run.status, 1) << name;
        EXPECT_THAT(run.output + run.errors, HasSubstr(message)) << name;
    }
}

// Started as a server, the runtime writes to its log file; whoever started it still learns that it failed, and where
// to read why.
TEST(Objects, AServerWhoseProgramFailsSaysSoOnItsStandardError) {
    const Environment environment;
    const ProgramResult missing = environment.run("ntvekta", {"-server", "-install", "./nosuch"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_THAT(missing.errors, HasSubstr("ntvekta: could not start ./nosuch; " + environment.path("tmp/vekta.")));

    install_program(environment, "divider", "function main() { long zero\n long one\n one = 1 / zero }");
    const ProgramResult failed = environment.run("ntvekta", {"-server", "-install", "./divider"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_THAT(failed.errors, HasSubstr("ntvekta: ./divider ended in an error; " + environment.path("tmp/vekta.")));

    install_program(environment, "greeter", R"(function main() { vek.mesg$("hello") })");
    EXPECT_EQ(environment.run("ntvekta", {"-server", "-install", "./greeter"}).errors, "");
}

}  // namespace
}  // namespace tarv::test

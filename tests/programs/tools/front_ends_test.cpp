#include <gmock/gmock.h>

#include <filesystem>

#include "support/environment.h"

namespace tarv {
namespace {

using testing::HasSubstr;

struct FrontEnds : testing::Test {
    test::Environment environment;
};

TEST_F(FrontEnds, WhatPrintsEachMarker) {
    environment.write("file", "x@@(#)one\n@(x)@(#)two");
    EXPECT_EQ(environment.run("what", {"file"}).output, "file:\n\tone\n\ttwo\n");
    EXPECT_EQ(environment.run("what", {"absent"}).status, 1);
}

TEST_F(FrontEnds, EncryptTakesAnArgumentOrAsks) {
    const std::string given = environment.run("encrypt", {"-m", "3", "abc"}).output;
    EXPECT_THAT(given, testing::MatchesRegex("\n\\$2S\\$[0-9A-F]{32}\n"));
    EXPECT_EQ(environment.run("encrypt", {"-m3"}, "abc\n").output, "Password: ***\n" + given);
    EXPECT_THAT(environment.run("encrypt", {"-m3"}, std::string(65, 'x')).errors, HasSubstr("Password too long"));
    EXPECT_EQ(environment.run("encrypt", {"-m", "x", "abc"}).status, 2);
    EXPECT_EQ(environment.run("encrypt", {"-m", "7", "abc"}).status, 1);
}

TEST_F(FrontEnds, DiffRedirectsTheOutputOfGnuDiff) {
    environment.write("a", "one\n");
    environment.write("b", "two\n");
    EXPECT_EQ(environment.run("diff", {"-Oout", "a", "b"}).status, 1);
    EXPECT_THAT(environment.read("out"), HasSubstr("< one\n---\n> two\n"));
    EXPECT_EQ(environment.run("diff", {"-E", "no/such/file", "a", "a"}).status, 2);
}

TEST_F(FrontEnds, PlenvarStartsTheCommandOfItsTextFile) {
    const std::string copy = environment.write("own/profile", "");
    std::filesystem::copy_file(environment.path("bin/plenvar"), copy,
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(test::run_program({.program = copy, .arguments = {"x"}}).status, 255);

    environment.write("own/profile.txt", "echo profiled\nremarks\n");
    const auto result = test::run_program({.program = "sh", .arguments = {"-c", "\"$0\" 'a;b' | cat", copy}});
    EXPECT_EQ(result.output, "profiled a;b\n");
}

}  // namespace
}  // namespace tarv

#include <gmock/gmock.h>

#include <unistd.h>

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
    EXPECT_EQ(environment.run("what", {}).status, 1);
    // Reading the start of a process's memory fails at once.
    const auto unreadable = environment.run("what", {"/proc/self/mem"});
    EXPECT_EQ(unreadable.status, 1);
    EXPECT_THAT(unreadable.errors, HasSubstr("Cannot read '/proc/self/mem'"));
}

TEST_F(FrontEnds, EncryptTakesAnArgumentOrAsks) {
    const std::string given = environment.run("encrypt", {"-m", "3", "abc"}).output;
    EXPECT_THAT(given, testing::MatchesRegex("\n\\$2S\\$[0-9A-F]{32}\n"));
    EXPECT_EQ(environment.run("encrypt", {"-m3"}, "abc\n").output, "Password: ***\n" + given);
    EXPECT_THAT(environment.run("encrypt", {"-m3"}, std::string(65, 'x')).errors, HasSubstr("Password too long"));
    EXPECT_EQ(environment.run("encrypt", {"-m", "x", "abc"}).status, 2);
    EXPECT_EQ(environment.run("encrypt", {"-m", "7", "abc"}).status, 1);

    const auto two = environment.run("encrypt", {"abc", "def"});
    EXPECT_EQ(two.status, 1);
    EXPECT_THAT(two.errors, HasSubstr("Too many arguments provided\n"));
    EXPECT_EQ(environment.run("encrypt", {"-x"}).status, 1);
    EXPECT_EQ(environment.run("encrypt", {"-m3"}, std::string(64, 'x') + "\n").status, 0);
}

TEST_F(FrontEnds, CompressRefusesAMissingWidthAndCutsALargeOne) {
    const auto missing = environment.run("compress", {"-b"});
    EXPECT_NE(missing.status, 0);
    EXPECT_THAT(missing.errors, HasSubstr("Missing maxbits\n"));
    const std::string plain(3000, 'a');
    const std::string packed = environment.run("compress", {"-f", "-b", "20"}, plain).output;
    ASSERT_GE(packed.size(), 3u);
    EXPECT_EQ(packed[2], '\x90');
    EXPECT_EQ(environment.run("compress", {"-d"}, packed).output, plain);
}

TEST_F(FrontEnds, DiffRedirectsTheOutputOfGnuDiff) {
    environment.write("a", "one\n");
    environment.write("b", "two\n");
    EXPECT_EQ(environment.run("diff", {"-Oout", "a", "b"}).status, 1);
    EXPECT_THAT(environment.read("out"), HasSubstr("< one\n---\n> two\n"));
    EXPECT_EQ(environment.run("diff", {"-E", "no/such/file", "a", "a"}).status, 2);

    // A copy under another name runs the GNU diff of that name, and one without "diff" in its name refuses.
    std::filesystem::create_directory(environment.path("own"));
    for (const char* name : {"own/mydiff", "own/compare"}) {
        std::filesystem::copy_file(environment.path("bin/diff"), environment.path(name));
    }
    ASSERT_EQ(::symlink("/bin/echo", environment.path("own/mygdiff").c_str()), 0);
    const auto copied = test::run_program(
        {.program = environment.path("own/mydiff"), .arguments = {"-O", environment.path("out2"), "-O", "x"}});
    EXPECT_EQ(copied.status, 0);
    EXPECT_EQ(environment.read("out2"), "-O x\n");
    EXPECT_EQ(test::run_program({.program = environment.path("own/compare"), .arguments = {"a", "b"}}).status, 2);
}

TEST_F(FrontEnds, PlenvarStartsTheCommandOfItsTextFile) {
    const std::string copy = environment.write("own/profile", "");
    std::filesystem::copy_file(environment.path("bin/plenvar"), copy,
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(test::run_program({.program = copy, .arguments = {"x"}}).status, 255);

    environment.write("own/profile.txt", "echo profiled\nremarks\n");
    const auto result = test::run_program({.program = "sh", .arguments = {"-c", "\"$0\" 'a;b' | cat", copy}});
    EXPECT_EQ(result.output, "profiled a;b\n");

    environment.write("own/profile.txt", "echo " + std::string(1018, 'x') + "\n");
    EXPECT_EQ(test::run_program({.program = copy, .arguments = {"x"}}).status, 0);
    environment.write("own/profile.txt", "echo " + std::string(1019, 'x') + "\n");
    EXPECT_EQ(test::run_program({.program = copy, .arguments = {"x"}}).status, 255);
    EXPECT_THAT(environment.logs(), HasSubstr("Cannot read \"" + environment.path("own/profile.txt") + "\""));
}

}  // namespace
}  // namespace tarv

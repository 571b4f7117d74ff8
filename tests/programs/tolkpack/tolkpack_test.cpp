#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>

#include "support/environment.h"

namespace tarv::test {
namespace {

using testing::HasSubstr;

class Tolkpack : public testing::Test {
protected:
    ProgramResult tolkpack(std::vector<std::string> arguments) const {
        return environment_.run("tolkpack", std::move(arguments));
    }

    /// diff -r of two folders of the environment: its output, empty when they are the same.
    std::string differences(const std::string& a, const std::string& b) const {
        const ProgramResult diff =
            run_program({.program = "diff", .arguments = {"-r", environment_.path(a), environment_.path(b)}});
        return diff.status == 0 ? "" : diff.output + diff.errors + "(status " + std::to_string(diff.status) + ")";
    }

    void make_tree() const {
        std::filesystem::create_directories(environment_.path("tree/empty"));
        environment_.write("tree/a/b/c.txt", "c\n");
        environment_.write("tree/a/bc/d.txt", "d\n");
        environment_.write("tree/a/nothing", "");
        std::string big(10'000'000, '\0');
        std::mt19937 random(3);
        for (char& c : big) c = static_cast<char>(random());
        environment_.write("tree/big.bin", big);
    }

    void mkdir(const std::string& folder) const { std::filesystem::create_directories(environment_.path(folder)); }

    Environment environment_;
};

TEST_F(Tolkpack, PacksListsAndUnpacksATree) {
    make_tree();
    const ProgramResult packed = tolkpack({"-i", "tree", "-o", "tree.tolk"});
    ASSERT_EQ(packed.status, 0) << packed.errors;
    EXPECT_EQ(packed.output,
              "tree/a/b/c.txt                           packed\ntree/a/bc/d.txt                          packed\n"
              "tree/a/nothing                           packed\ntree/big.bin                             packed\n");
    EXPECT_THAT(environment_.read("tree.tolk"), testing::StartsWith("2\n10000004\n9\ntree\n0\n1\ntree/a\n0\n1\n"));

    const ProgramResult listed = tolkpack({"-l", "-i", "tree.tolk"});
    EXPECT_EQ(listed.status, 0);
    std::string names;
    for (const char* name : {"tree", "tree/a", "tree/a/b", "tree/a/b/c.txt", "tree/a/bc", "tree/a/bc/d.txt",
                             "tree/a/nothing", "tree/big.bin", "tree/empty"}) {
        names += name + std::string(40 - std::strlen(name), ' ') + "\n";
    }
    EXPECT_EQ(listed.output, names);

    mkdir("whole");
    const ProgramResult unpacked = tolkpack({"-u", "-i", "tree.tolk", "-o", "whole"});
    ASSERT_EQ(unpacked.status, 0) << unpacked.errors;
    EXPECT_THAT(unpacked.output, HasSubstr("tree/big.bin                             unpacked\n"));
    EXPECT_EQ(differences("tree", "whole/tree"), "");

    const ProgramResult again = tolkpack({"-u", "-i", "tree.tolk", "-o", "whole"});
    EXPECT_EQ(again.status, 7);
    EXPECT_EQ(again.errors,
              "\nError: Could not overwrite existent file 'whole/tree/a/b/c.txt'.\nError: failure "
              "unpacking archive tree.tolk\n");
    environment_.write("whole/tree/a/b/c.txt", "changed");
    EXPECT_EQ(tolkpack({"-u", "-f", "-i", "tree.tolk", "-o", "whole"}).status, 0);
    EXPECT_EQ(environment_.read("whole/tree/a/b/c.txt"), "c\n");

    mkdir("only");
    mkdir("except");
    ASSERT_EQ(tolkpack({"-u", "-i", "tree.tolk", "-o", "only", "-m", "./tree/a/b/"}).status, 0);
    ASSERT_EQ(tolkpack({"-u", "-i", "tree.tolk", "-o", "except", "-s", "tree\\a\\b"}).status, 0);
    EXPECT_EQ(environment_.read("only/tree/a/b/c.txt"), "c\n");
    EXPECT_FALSE(std::filesystem::exists(environment_.path("only/tree/a/bc")));
    EXPECT_FALSE(std::filesystem::exists(environment_.path("only/tree/big.bin")));
    EXPECT_FALSE(std::filesystem::exists(environment_.path("except/tree/a/b")));
    EXPECT_EQ(environment_.read("except/tree/a/bc/d.txt"), "d\n");
    environment_.write("except/tree/a/b/c.txt", "c\n");
    EXPECT_EQ(differences("tree", "except/tree"), "");
}

TEST_F(Tolkpack, PackingLeavesOutTheArchiveItselfAndAddsTheParents) {
    environment_.write("a/b/c.txt", "c");
    ASSERT_EQ(tolkpack({"-i", "a/b/c.txt", "-o", "a/self.tolk"}).status, 0);
    EXPECT_EQ(environment_.read("a/self.tolk"), "2\n1\n3\na\n0\n1\na/b\n0\n1\na/b/c.txt\n1\n2\nc");
    ASSERT_EQ(tolkpack({"-f", "-i", "a", "-o", "a/self.tolk"}).status, 0);
    EXPECT_THAT(environment_.read("a/self.tolk"), testing::Not(HasSubstr("self.tolk")));
}

TEST_F(Tolkpack, ArchivesThatLeaveTheTargetAreRefused) {
    mkdir("target");
    environment_.write("outside.txt", "mine");
    const std::pair<std::string, const char*> archives[] = {
        {"2\n1\n1\n../outside.txt\n1\n2\nx", "../outside.txt"},
        {"2\n1\n1\n" + environment_.path("outside.txt") + "\n1\n2\nx", "/"},
        {"2\n1\n2\nsub\n0\n1\nsub/../../outside.txt\n1\n2\nx", "sub/../../outside.txt"},
        {"2\n1\n1\n..\\outside.txt\n1\n2\nx", "..\\outside.txt"},
        {"2\n1\n1\n" + std::string(300, 'n') + "\n1\n2\nx", "nnnn"},
    };
    for (const auto& [archive, name] : archives) {
        environment_.write("bad.tolk", archive);
        const ProgramResult result = tolkpack({"-u", "-f", "-i", "bad.tolk", "-o", "target"});
        EXPECT_EQ(result.status, 2) << name;
        EXPECT_THAT(result.errors, HasSubstr("Error: Unrecognized format of input file '"));
        EXPECT_THAT(result.errors, HasSubstr(name));
    }
    // A filter takes a leading "." away, which must not make ".../x" into "../x".
    environment_.write("bad.tolk", "2\n1\n1\n.../outside.txt\n1\n2\nx");
    for (const char* filter : {"-s", "-m"}) {
        const ProgramResult result = tolkpack({"-u", "-f", "-i", "bad.tolk", "-o", "target", filter, "a"});
        EXPECT_EQ(result.status, 2) << filter;
        EXPECT_THAT(result.errors, HasSubstr("Error: Unrecognized format of input file '.../outside.txt'"));
    }
    EXPECT_EQ(environment_.read("outside.txt"), "mine");
    EXPECT_TRUE(std::filesystem::is_empty(environment_.path("target")) ||
                std::filesystem::exists(environment_.path("target/sub")));

    environment_.write("x", "x");
    const std::pair<std::string, const char*> inputs[] = {
        {"a/../x", "Error: paths with '..' (a/../x) are not allowed\n"},
        {"./a/..", "Error: paths with '..' (./a/..) are not allowed\n"},
        {environment_.path("x"), "Error: absolute paths ("},
    };
    mkdir("a");
    for (const auto& [input, message] : inputs) {
        const ProgramResult result = tolkpack({"-i", input, "-o", "out.tolk"});
        EXPECT_EQ(result.status, 1) << input;
        EXPECT_THAT(result.errors, HasSubstr(message));
        EXPECT_FALSE(std::filesystem::exists(environment_.path("out.tolk")));
    }
}

TEST_F(Tolkpack, ReadsBothVersionsAndRefusesBadHeaders) {
    mkdir("target");
    environment_.write("v1.tolk", "1\n6\n3\nd1\n0\n1\nd1/f1\n1\n2\n1d1/f2\n2\n2\n22d2\n0\n1\nd2/f3\n3\n2\n333");
    ASSERT_EQ(tolkpack({"-u", "-i", "v1.tolk", "-o", "target"}).status, 0);
    EXPECT_EQ(environment_.read("target/d2/f3"), "333");

    // A directory with data: unpacking passes over it as listing does, and reads no entry out of it.
    environment_.write("dirdata.tolk", "2\n0\n2\nd3\n9\n1\nd3/x\n0\n2\nd3/y\n1\n2\nY");
    const ProgramResult listed = tolkpack({"-l", "-i", "dirdata.tolk"});
    EXPECT_EQ(listed.status, 0) << listed.errors;
    EXPECT_THAT(listed.output, HasSubstr("d3/y"));
    const ProgramResult unpacked = tolkpack({"-u", "-i", "dirdata.tolk", "-o", "target"});
    EXPECT_EQ(unpacked.status, 0) << unpacked.errors;
    EXPECT_EQ(environment_.read("target/d3/y"), "Y");
    EXPECT_FALSE(std::filesystem::exists(environment_.path("target/d3/x")));

    const std::tuple<std::string, int, const char*> cases[] = {
        {"3\n0\n1\n", 2, "Error: Unrecognized format of input file \n"},
        {"2\nlots\n1\n", 2, "Error: Unrecognized format of input file \n"},
        {"2\n0\n0\n", 2, "Error: Unrecognized format of input file \n"},
        {"2\n0\n", 3, "Error: failure during read from file \n"},
        {"2\n0\n1\nname\n1\n7\n", 2, "Error: Unrecognized format of input file 'name'.\n"},
        {"2\n0\n1\nname\n5\n2\nabc", 3, "Error: failure during read from file 'bad.tolk'.\n"},
        {"2\n0\n2\ndir\n0\n1\n", 3, "Error: failure during read from file \n"},
    };
    for (const auto& [archive, status, message] : cases) {
        environment_.write("bad.tolk", archive);
        const ProgramResult result = tolkpack({"-u", "-f", "-i", "bad.tolk", "-o", "target"});
        EXPECT_EQ(result.status, status) << archive;
        EXPECT_THAT(result.errors, HasSubstr(message)) << archive;
    }
}

TEST_F(Tolkpack, RefusesBadCommandLines) {
    environment_.write("x", "x");
    environment_.write("y", "y");
    environment_.write("there.tolk", "");
    std::vector<std::string> many;
    for (int i = 0; i < 33; ++i) many.insert(many.end(), {"-i", "f" + std::to_string(i)});
    many.insert(many.end(), {"-o", "many.tolk"});
    const std::tuple<std::vector<std::string>, int, const char*> cases[] = {
        {many, 1, "Error: Maximum number (32) of input files/directories reached\n"},
        {{"-i", "x", "-i", "x", "-o", "d.tolk"}, 1, "Error: Duplicate entry (x) specified in input list\n"},
        {{"-i", "x", "-i", "X", "-o", "d.tolk"}, 1, "Error: Duplicate entry (X) specified in input list\n"},
        {{"-p", "-u", "-i", "x"}, 1, "Error: Conflicting arguments provided.\n"},
        {{"-i", "x", "-o", "x.zip"}, 1, "Error: File \"x.zip\" should have .tolk extension\n"},
        {{"-i", "x", "-o", "there.tolk"}, 7, "File \"there.tolk\" already exists.\n"},
        {{"-i", "x*", "-o", "w.tolk"}, 1, "Error: wildcards are not allowed\n"},
        {{"-i", "nothing", "-o", "w.tolk"}, 6, "No such file or directory: Could not access 'nothing'\n"},
        {{"-l", "-i", "there.tolk", "-m", "a"}, 1, "Illegal option -s or -m ignored.\n"},
        {{"-u", "-i", "there.tolk", "-m", "a", "-s", "b"}, 1, "Options -s and -m are mutual exclusive.\n"},
        {{"-u", "-i", "there.tolk", "-i", "x"}, 1, "Error: more that one input file specified\n"},
        {{"-u", "-i", "there.tolk", "-o", "x"}, 1, "Error: Could not unpack to file.\n"},
        {{"-u", "-i", "lib"}, 1, "Error: \"lib\" is not a file.\n"},
        {{"-i", "x"}, 1, ""},
        {{"-i", "x", "-o", "w.tolk", "word"}, 1, ""},
    };
    for (const auto& [arguments, status, message] : cases) {
        const ProgramResult result = tolkpack(arguments);
        EXPECT_EQ(result.status, status) << message;
        EXPECT_THAT(result.errors, HasSubstr(message));
    }
    EXPECT_FALSE(std::filesystem::exists(environment_.path("x.zip")));
    EXPECT_EQ(tolkpack({"-i", "x", "-i", "y", "-i", "x", "-o", "ok.tolk"}).status, 0);
}

TEST_F(Tolkpack, RefusesAFileTooLargeForTheArchive) {
    const std::string huge = environment_.write("huge", "");
    std::filesystem::resize_file(huge, (uint64_t{4} << 30));
    const ProgramResult result = tolkpack({"-i", "huge", "-o", "huge.tolk"});
    EXPECT_EQ(result.status, 11);
    EXPECT_THAT(result.errors, HasSubstr("Error: failed to write file 'huge'. to archive\nError: failure packing "
                                         "archive huge.tolk\n"));
}

}  // namespace
}  // namespace tarv::test

#include <gmock/gmock.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "support/environment.h"

namespace tarv {
namespace {

/// Stretches of different kinds, so that the table fills, stops paying and is cleared.
std::string varied_bytes(size_t size) {
    std::mt19937 random(1);
    std::string bytes;
    while (bytes.size() < size)
        bytes += static_cast<char>(bytes.size() / 150'000 * 40 + random() % (bytes.size() % 9000 < 500 ? 1 : 12));
    return bytes;
}

struct Compress : testing::Test {
    bool exists(const char* name) const { return std::filesystem::exists(environment.path(name)); }

    test::Environment environment;
};

TEST_F(Compress, AgreesWithOtherImplementations) {
    for (const size_t size : {0, 1, 300, 700'000}) {
        const std::string plain = varied_bytes(size);
        for (const std::string option : {"-b16", "-b12", "-b9", "-C"}) {
            const std::string ours = environment.run("compress", {"-f", option}, plain).output;
            EXPECT_TRUE(test::run_program({.program = "gzip", .arguments = {"-d"}}, ours).output == plain)
                << size << option;
            EXPECT_TRUE(environment.run("compress", {"-d"}, ours).output == plain) << size << option;
        }
        for (const std::string option : {"-b16", "-b10"}) {
            const std::string theirs =
                test::run_program({.program = "compress", .arguments = {"-f", option}}, plain).output;
            EXPECT_TRUE(environment.run("compress", {"-d"}, theirs).output == plain) << size << option;
        }
    }
    // Past 8 MiB of input the table is judged by another formula.
    const std::string large = varied_bytes(9 << 20);
    const std::string ours = environment.run("compress", {"-b12"}, large).output;
    EXPECT_TRUE(test::run_program({.program = "gzip", .arguments = {"-d"}}, ours).output == large);
}

TEST_F(Compress, ReplacesAFileByItsTwinAndBack) {
    const std::string plain = varied_bytes(5000);
    environment.write("a", plain);
    EXPECT_THAT(environment.run("compress", {"-u", "a"}).errors,
                testing::MatchesRegex("a: Compression: [0-9.]*% -- replaced with a.Z\n"));
    EXPECT_FALSE(exists("a"));
    EXPECT_EQ(environment.run("compress", {"a.Z"}).status, 3);
    EXPECT_EQ(environment.run("compress", {"-d", "a"}).status, 0);
    EXPECT_EQ(environment.read("a"), plain);
    EXPECT_FALSE(exists("a.Z"));
}

TEST_F(Compress, KeepsTheInputWhenItFails) {
    using namespace std::string_literals;
    const std::pair<std::string, int> faulty[] = {{"text", 8},
                                                  {"\x1f\x9d\x88", 8},
                                                  {"\x1f\x9d\x91", 9},
                                                  {"\x1f\x9d\x90\x61\xfe\x03"s, 14},
                                                  {"\x1f\x9d\x90\x01\x01"s, 14}};
    for (const auto& [contents, status] : faulty) {
        environment.write("a.Z", contents);
        EXPECT_EQ(environment.run("compress", {"-d", "a.Z"}).status, status);
        EXPECT_TRUE(exists("a.Z") && !exists("a"));
    }
    environment.write("empty", "");
    EXPECT_EQ(environment.run("compress", {"empty"}).status, 2);
    EXPECT_TRUE(exists("empty") && !exists("empty.Z"));

    environment.write("big", varied_bytes(5000));
    ASSERT_EQ(::symlink("/dev/full", environment.path("big.Z").c_str()), 0);
    EXPECT_EQ(environment.run("compress", {"big"}).status, 7);
    EXPECT_TRUE(exists("big"));
}

TEST_F(Compress, RefusesATwinThatIsTheInputItself) {
    const std::string plain = varied_bytes(5000);
    environment.write("a", plain);
    for (const auto make_link : {::link, ::symlink}) {
        ASSERT_EQ(make_link(environment.path("a").c_str(), environment.path("a.Z").c_str()), 0);
        EXPECT_EQ(environment.run("compress", {"-f", "a"}).status, 7);
        EXPECT_TRUE(environment.read("a") == plain);
        std::filesystem::remove(environment.path("a.Z"));
    }
}

}  // namespace
}  // namespace tarv

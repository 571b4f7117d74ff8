// A fuzzer replays two seeds that are pipes, so that it waits in the second one after its target has started an
// environment with the first.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "support/files.h"
#include "support/paths.h"
#include "support/programs.h"

namespace tarv::test {
namespace {

/// The seed of `seeds` that process `id` reads now, or an empty text.
std::string seed_read_by(int id, const std::vector<std::string>& seeds) {
    std::error_code gone;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(id) + "/fd", gone)) {
        const std::string target = std::filesystem::read_symlink(entry.path(), gone).string();
        for (const std::string& seed : seeds)
            if (target == seed) return seed;
    }
    return {};
}

TEST(Fuzzers, LeaveACrashToTheFuzzerRatherThanEndWithTheEnvironmentsDump) {
    const TemporaryDirectory folder;
    const std::vector<std::string> seeds = {folder.path("a"), folder.path("b")};
    std::vector<platform::Descriptor> writers;
    for (const std::string& seed : seeds) {
        ASSERT_EQ(::mkfifo(seed.c_str(), 0600), 0);
        // Read and write, so that opening it waits for nobody; the fuzzer reads to the end, which is our close.
        writers.emplace_back(::open(seed.c_str(), O_RDWR | O_CLOEXEC));
        const std::string_view source = "function main() {}\n";
        ASSERT_EQ(::write(writers.back().number(), source.data(), source.size()), static_cast<ssize_t>(source.size()));
    }
    auto fuzzer = platform::ChildProcess::start({.program = build_path("fuzzer/compiler_fuzzer"),
                                                 .arguments = {folder.root()},
                                                 .output = platform::Command::kNowhere});
    ASSERT_TRUE(fuzzer);
    std::string first;
    ASSERT_TRUE(eventually([&] { return !(first = seed_read_by(fuzzer->id(), seeds)).empty(); }));
    writers[first == seeds[0] ? 0 : 1] = platform::Descriptor();
    const std::string second = first == seeds[0] ? seeds[1] : seeds[0];
    ASSERT_TRUE(eventually([&] { return seed_read_by(fuzzer->id(), seeds) == second; }));

    ASSERT_EQ(::kill(fuzzer->id(), SIGSEGV), 0);
    const platform::ExitStatus ended = fuzzer->wait();
    // Without a fuzzer, the signal itself ends it, or a sanitizer's report that a fuzzer would print.
    EXPECT_NE(ended.code, 255) << "the environment caught the crash";
    EXPECT_TRUE(ended.signal == SIGSEGV || ended.code == 1) << ended.code;
}

}  // namespace
}  // namespace tarv::test

/*
 * Starts other processes for tests and collects how they ended. run_program feeds and captures a
 * program through memory files, ForkedProcess runs a function in a fork, and in_own_process uses
 * run_program to run the current test again in a fresh process.
 */
#include "support/programs.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace tarv::test {
namespace {

constexpr std::chrono::minutes kPatience{2};

// The streams are files in memory rather than pipes, so a child can write much output without
// blocking on a reader.
platform::Descriptor memory_file(std::string_view contents = {}) {
    platform::Descriptor file(::memfd_create("stream", MFD_CLOEXEC));
    if (!platform::write_all(file.number(), contents)) throw std::runtime_error("cannot make a memory file");
    ::lseek(file.number(), 0, SEEK_SET);
    return file;
}

// The child wrote through the same file offset, which now stands at the end, so it is set back
// first.
std::string contents_of(const platform::Descriptor& file) {
    ::lseek(file.number(), 0, SEEK_SET);
    return platform::read_to_end(file.number()).value_or("");
}

}  // namespace

ProgramResult run_program(platform::Command command, std::string_view input) {
    if (command.program.find('/') == std::string::npos) {
        // A name that is not found is kept, so that the error of the failed start can show it.
        command.program = platform::find_program(command.program).value_or(command.program);
    }
    const platform::Descriptor in = memory_file(input), out = memory_file(), errors = memory_file();
    command.input = in.number();
    command.output = out.number();
    command.errors = errors.number();

    auto child = platform::ChildProcess::start(command);
    if (!child) throw std::runtime_error("cannot start " + command.program + ": " + child.error().text());
    // A killed child still has to be waited for, which the next line does for both cases.
    if (!child->wait_for(kPatience)) child->kill();
    return {child->wait().code, contents_of(out), contents_of(errors)};
}

bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The condition is tried at least once, and the deadline is looked at after a failed try.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        ::usleep(1000);
    }
    return true;
}

ForkedProcess::ForkedProcess(const std::function<int()>& body) {
    // Output still in the buffers would be copied into the child and could be written twice.
    std::fflush(nullptr);
    id_ = ::fork();
    if (id_ < 0) throw std::runtime_error("cannot fork");
    // The child leaves by _exit and so never returns into the test runner; noexcept makes an
    // exception end it there as well.
    if (id_ == 0) ::_exit([&]() noexcept { return body(); }());
}

int ForkedProcess::wait() {
    if (int status; !status_ && ::waitpid(id_, &status, 0) == id_) {
        // A signal is reported as a shell does it: SIGKILL, number 9, gives 137. The status is
        // kept, so waiting again returns the same value.
        status_ = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    }
    return status_.value_or(-1);
}

void ForkedProcess::kill() {
    // Once the child has been waited for, its number may belong to another process and must not be
    // signalled.
    if (!status_) ::kill(id_, SIGKILL);
    wait();
}

void in_own_process(const std::function<void()>& body) {
    in_own_process(body, [] { return std::vector<std::string>(); });
}

void in_own_process(const std::function<void()>& body, const std::function<std::vector<std::string>()>& prepare) {
    constexpr char kOwnProcess[] = "TARV_TEST_IN_OWN_PROCESS";
    const testing::TestInfo& test = *testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(test.test_suite_name()) + '.' + test.name();
    // The second process finds its own test's name in the variable and runs the body; the first
    // goes on to `prepare` and starts that process.
    if (const char* chosen = std::getenv(kOwnProcess); chosen && name == chosen) return body();
    std::vector<std::string> variables = prepare();
    variables.push_back(std::string(kOwnProcess) + '=' + name);
    const ProgramResult result = run_program({.program = std::filesystem::read_symlink("/proc/self/exe"),
                                              .arguments = {"--gtest_filter=" + name},
                                              .variables = std::move(variables)});
    EXPECT_EQ(result.status, 0) << result.output << result.errors;
}

}  // namespace tarv::test

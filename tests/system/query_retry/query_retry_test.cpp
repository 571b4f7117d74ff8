/*
 * Runs small programs that query and change rows while TEST_RETRY makes the runtime redo their
 * transactions, and checks from the output that the redoing leaves no trace in the result. Each
 * test prepares a fresh environment first and sets the variables afterwards, so installation runs
 * without them.
 */
#include <gmock/gmock.h>

#include <cstdlib>

#include "support/runtime.h"
#include "support/sample_dictionary.h"

namespace tarv::test {
namespace {

/// Sets a variable that the runtime reads, and puts it back.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name) { ::setenv(name, value, 1); }
    // A copy would unset the variable at its own end, while the first object still needs it.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;
    ~ScopedVariable() { ::unsetenv(name_); }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
    const char* name_;
};

/// An environment with the sample tables and the program of this folder called `name`.
void prepare(const Environment& environment, const std::string& name) {
    install_sample_dictionary(environment);
    add_reference_counters(environment);
    install_program(environment, name, read_file(source_path("tests/system/query_retry/" + name + ".src")));
}

TEST(QueryWithRetry, ChangesEachRowOnceThoughEveryTransactionIsRedone) {
    const Environment environment;
    prepare(environment, "raise");

    const ScopedVariable test_retry("TEST_RETRY", "2");
    const ProgramResult result = run_runtime(environment, {"-dbgqdmact", "./raise"});
    EXPECT_EQ(result.output, "TEST_RETRY 2\nA 4.75\nB 4.5\nC 4.25\nD 4.5\nE 4.5\n");
    // Shows that a retry took place, which the values of the rows cannot tell.
    EXPECT_THAT(result.errors, testing::HasSubstr("RetryPointCount 1 test_retry 2"));
}

TEST(QueryWithRetry, GoesOnBehindTheRealValueOfTheLastRow) {
    const Environment environment;
    prepare(environment, "rename");
    // With these tools a program's queries go to the classic query processor.
    environment.use_tools("da7.1_z");

    const ScopedVariable test_retry("TEST_RETRY", "2");
    const ProgramResult result = run_runtime(environment, {"./rename"});
    EXPECT_EQ(result.output, "TEST_RETRY 2\nA n+\nB n+\nC n+\nD n+\nE n+\n") << result.errors;
    EXPECT_EQ(result.status, 0);
}

TEST(QueryWithRetry, TheTestRetriesLeaveTheTransactionAllItsOwnRetries) {
    const Environment environment;
    prepare(environment, "budget");

    const ScopedVariable test_retry("TEST_RETRY", "2");
    const ScopedVariable max_retry("MAX_RETRY", "2");
    const ProgramResult result = run_runtime(environment, {"./budget"});
    // Five rounds are the first run, 2 retries from TEST_RETRY and 2 from MAX_RETRY. If the test
    // retries used up the transaction's own, the count would be lower.
    EXPECT_EQ(result.output, "TEST_RETRY 2\nrounds 5\n") << result.errors;
    EXPECT_EQ(result.status, 0);
}

}  // namespace
}  // namespace tarv::test

#include <gmock/gmock.h>

#include <cstdlib>

#include "support/runtime.h"
#include "support/sample_dictionary.h"

namespace tarv::test {
namespace {

TEST(QueryWithRetry, ChangesEachRowOnceThoughEveryTransactionIsRedone) {
    const Environment environment;
    install_sample_dictionary(environment);
    add_reference_counters(environment);
    install_program(environment, "raise", read_file(source_path("tests/system/query_retry/raise.src")));

    ::setenv("TEST_RETRY", "2", 1);
    const ProgramResult result = run_runtime(environment, {"-dbgqdmact", "./raise"});
    EXPECT_EQ(result.output, "TEST_RETRY 2\nA 4.75\nB 4.5\nC 4.25\nD 4.5\nE 4.5\n");
    EXPECT_THAT(result.errors, testing::HasSubstr("RetryPointCount 1 test_retry 2"));
}

}  // namespace
}  // namespace tarv::test

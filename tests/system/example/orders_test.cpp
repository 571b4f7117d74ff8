// The example of examples/orders, whose report the README shows.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/environment.h"
#include "support/files.h"
#include "support/paths.h"
#include "support/runtime.h"

namespace tarv::test {
namespace {

using testing::HasSubstr;

// Each test runs the same programs with another driver or setting and expects the very report that
// the README shows, so the output may not depend on where the tables lie.
class Orders : public testing::Test {
protected:
    explicit Orders(Store store = Store::kClassic) : environment(store) {
        std::filesystem::copy(source_path("examples/orders/dictionary"), environment.path("application"),
                              std::filesystem::copy_options::recursive);
        environment.write("lib/defaults/all", "bonus_enable:1\n");
        for (const std::string name : {"clerk", "orders"}) {
            install_program(environment, name, read_file(source_path("examples/orders/" + name + ".src")),
                            {"-I", source_path("examples/orders")});
        }
    }

    static void expect_readme_shows(const std::string& report) {
        // The fences are part of the comparison, so the report must fill the whole block: a line
        // too many or too few at either end fails. Whoever changes the report must change the
        // README with it.
        EXPECT_THAT(read_file(source_path("README.md")), HasSubstr("```text\n" + report + "```\n"));
    }

    Environment environment;
};

TEST_F(Orders, TheClerksGetInEachOthersWayAndLoseNothing) {
    const ProgramResult result = run_runtime(environment, {"-dbglck", "./orders"});
    EXPECT_EQ(result.status, 0);
    expect_readme_shows(result.output);
    // Shows that the clerks did collide; the report alone would not tell a run without any
    // conflict from one that recovered.
    EXPECT_THAT(result.errors, HasSubstr("Retry 0 after error 201"));
}

TEST_F(Orders, TheDriverMayRunInsideTheRuntime) {
    // Written after the fixture has installed the programs, so the tests differ in the driver and
    // not in what was installed.
    environment.write("lib/tabledef6.2", "*:*:db2lib\n");
    expect_readme_shows(run_runtime(environment, {"./orders"}).output);
}

TEST_F(Orders, TheTablesMayLieOnSqlServer) {
    environment.write("lib/tabledef6.2", "*:*:msql\n");
    const ProgramResult result = run_runtime(environment, {"./orders"});
    EXPECT_EQ(result.status, 0) << result.errors << environment.logs();
    expect_readme_shows(result.output);
}

TEST_F(Orders, TheTablesMayLieOnInformixWithAConnectionForEachSession) {
    environment.write("lib/tabledef6.2", "*:*:informix\n");
    ::setenv("QRV_BONUS_ENABLE", "0", 1);
    // The variable is set in the test's own process beforehand, for the runtime to inherit.
    const ProgramResult result = run_runtime(environment, {"./orders"});
    EXPECT_EQ(result.status, 0) << result.errors << environment.logs();
    expect_readme_shows(result.output);
}

TEST_F(Orders, TheTablesMayLieOnInformixWithOneConnectionForAllSessions) {
    environment.write("lib/tabledef6.2", "*:*:informix\n");
    ::setenv("QRV_BONUS_ENABLE", "1", 1);
    const ProgramResult result = run_runtime(environment, {"./orders"});
    EXPECT_EQ(result.status, 0) << result.errors << environment.logs();
    expect_readme_shows(result.output);
}

// The store is fixed when the environment is constructed, before the programs are installed, so
// another store needs a fixture of its own.
class UnicodeOrders : public Orders {
protected:
    UnicodeOrders() : Orders(Store::kUnicode) {}
};

TEST_F(UnicodeOrders, TheTablesMayLieOnSqlServerInUtf16) {
    environment.write("lib/tabledef6.2", "*:*:msql\n");
    const ProgramResult result = run_runtime(environment, {"./orders"});
    EXPECT_EQ(result.status, 0) << result.errors << environment.logs();
    expect_readme_shows(result.output);
}

TEST_F(Orders, EveryTransactionCanBeRedone) {
    ::setenv("TEST_RETRY", "2", 1);
    const ProgramResult result = run_runtime(environment, {"-dbgqdmact", "./orders"});
    const std::string_view announcement = "TEST_RETRY 2\n";
    // An assertion, because the substr below would throw on output shorter than the announcement.
    ASSERT_THAT(result.output, testing::StartsWith(announcement));
    expect_readme_shows(result.output.substr(announcement.size()));
    // Proof that a transaction was redone, since the report is meant to look the same either way.
    EXPECT_THAT(result.errors, HasSubstr("RetryPointCount 1 test_retry 2"));
}

}  // namespace
}  // namespace tarv::test

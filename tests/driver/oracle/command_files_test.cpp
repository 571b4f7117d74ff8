// The client, the query processor, kaltra and the database together, driven by the command files that the DB2
// driver passes too.
#include <gmock/gmock.h>

#include "support/environment.h"
#include "support/programs.h"
#include "support/sample_dictionary.h"

namespace tarv {
namespace {

using testing::HasSubstr;

class OracleCommandFiles : public testing::TestWithParam<const char*> {
protected:
    OracleCommandFiles() {
        test::install_sample_dictionary(environment);
        test::add_reference_counters(environment);
        ::setenv("TARV_LOCK_TIMEOUT", "200", 1);
        environment.write("lib/tabledef6.2", "*:000,100,101:oracle\n");
        environment.write("lib/compnr6.2", "tc:100:101\n");
        // The database waits for a row lock as long as it takes: a change locks its rows first, without waiting.
        environment.append("lib/defaults/db_resource", "ora_init:071000\n");
    }
    ~OracleCommandFiles() override { environment.run("dbcluster", {"stop"}); }

    test::Environment environment;
};

TEST_P(OracleCommandFiles, Pass) {
    const test::ProgramResult result = environment.run(
        "gorvand", {test::source_path(std::string("tests/system/database/cases/") + GetParam() + ".cmd")});
    EXPECT_THAT(result.errors, HasSubstr("End of command file.")) << environment.logs();
    const std::string log = environment.read("commlog");
    EXPECT_EQ(log.find("!!!"), std::string::npos) << log << '\n' << environment.logs();
}

INSTANTIATE_TEST_SUITE_P(Oracle, OracleCommandFiles,
                         testing::Values("basics", "duplicates", "references", "delayed_locks", "companies"));

}  // namespace
}  // namespace tarv

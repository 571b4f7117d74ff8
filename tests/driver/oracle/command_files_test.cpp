// The client, the query processor, kaltra and the database together, driven by the command files that the DB2
// driver passes too.
#include <gmock/gmock.h>

#include <tuple>

#include "support/environment.h"
#include "support/programs.h"
#include "support/sample_dictionary.h"

namespace tarv {
namespace {

using testing::HasSubstr;

/// How the driver stores the tables.
struct Mode {
    const char* name;
    test::Store store;
    const char* resources;
};

constexpr Mode kModes[] = {
    {"Char", test::Store::kClassic, ""},
    {"Varchar", test::Store::kClassic, "ora_use_varchar:1\n"},
};

/// The highest text of the Unicode store's locale is no highest in binary order, so the basics stay in the classic
/// store.
constexpr Mode kUnicode[] = {{"Unicode", test::Store::kUnicode, ""}};

class OracleCommandFiles : public testing::TestWithParam<std::tuple<const char*, Mode>> {
protected:
    OracleCommandFiles() : environment(std::get<1>(GetParam()).store) {
        test::install_sample_dictionary(environment);
        test::add_reference_counters(environment);
        ::setenv("TARV_LOCK_TIMEOUT", "200", 1);
        environment.write("lib/tabledef6.2", "*:000,100,101:oracle\n");
        environment.write("lib/compnr6.2", "tc:100:101\n");
        // The database waits for a row lock as long as it takes: a change locks its rows first, without waiting.
        environment.append("lib/defaults/db_resource", "ora_init:071000\n");
        environment.append("lib/defaults/db_resource", std::get<1>(GetParam()).resources);
    }
    ~OracleCommandFiles() override { environment.run("dbcluster", {"stop"}); }

    test::Environment environment;
};

TEST_P(OracleCommandFiles, Pass) {
    const std::string file = std::string("tests/system/database/cases/") + std::get<0>(GetParam()) + ".cmd";
    const test::ProgramResult result = environment.run("gorvand", {test::source_path(file)});
    EXPECT_THAT(result.errors, HasSubstr("End of command file.")) << environment.logs();
    const std::string log = environment.read("commlog");
    EXPECT_EQ(log.find("!!!"), std::string::npos) << log << '\n' << environment.logs();
}

INSTANTIATE_TEST_SUITE_P(
    Oracle, OracleCommandFiles,
    testing::Combine(testing::Values("basics", "duplicates", "references", "delayed_locks", "companies"),
                     testing::ValuesIn(kModes)),
    [](const auto& test) { return std::get<0>(test.param) + std::string(std::get<1>(test.param).name); });
INSTANTIATE_TEST_SUITE_P(OracleUnicode, OracleCommandFiles,
                         testing::Combine(testing::Values("duplicates", "references", "delayed_locks", "companies"),
                                          testing::ValuesIn(kUnicode)),
                         [](const auto& test) {
                             return std::get<0>(test.param) + std::string(std::get<1>(test.param).name);
                         });

/// The customers on Oracle, and every other table on DB2: a reference crosses from one driver to the other.
class OracleBesideDb2 : public testing::TestWithParam<const char*> {};

TEST_P(OracleBesideDb2, Passes) {
    test::Environment environment;
    test::install_sample_dictionary(environment);
    test::add_reference_counters(environment);
    ::setenv("TARV_LOCK_TIMEOUT", "200", 1);
    environment.write("lib/tabledef6.2", "tccom001:*:oracle\n*:*:db2\n");
    environment.append("lib/defaults/db_resource", "ora_init:071000\n");
    const std::string path = std::string("tests/system/database/cases/") + GetParam() + ".cmd";
    const test::ProgramResult result = environment.run("gorvand", {test::source_path(path)});
    EXPECT_THAT(result.errors, HasSubstr("End of command file.")) << environment.logs();
    const std::string log = environment.read("commlog");
    EXPECT_EQ(log.find("!!!"), std::string::npos) << log << '\n' << environment.logs();
    environment.run("dbcluster", {"stop"});
}

INSTANTIATE_TEST_SUITE_P(Oracle, OracleBesideDb2, testing::Values("customers", "references"));

}  // namespace
}  // namespace tarv

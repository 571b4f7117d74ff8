// The client, the query processor, the driver and the database together, driven by the command files in cases/.
#include <gmock/gmock.h>

#include "env/users/roles.h"
#include "support/sample_dictionary.h"
#include "system/database/placement.h"
#include "util/strings.h"

namespace tarv {
namespace {

using testing::HasSubstr;

// Each test gets its own environment with the sample dictionary installed. Derived fixtures add
// the table placement, which must be written before the first run.
class CommandFiles : public testing::Test {
protected:
    explicit CommandFiles(test::Store store = test::Store::kClassic) : environment(store) {
        test::install_sample_dictionary(environment);
        test::add_reference_counters(environment);
        ::setenv("TARV_LOCK_TIMEOUT", "200", 1);
    }

    ~CommandFiles() override { environment.run("dbcluster", {"stop"}); }

    // Runs one file of cases/ by its bare name, in a process of its own, so settings written to
    // the environment between two runs take effect in the second.
    test::ProgramResult run(const std::string& name) const {
        return environment.run("gorvand", {test::source_path("tests/system/database/cases/" + name + ".cmd")});
    }

    // The closing message shows only that the file was read to its end. A mismatch within it is
    // marked "!!!" in the log, so both have to be checked.
    void expect_to_pass(const std::string& name) const {
        const test::ProgramResult result = run(name);
        EXPECT_THAT(result.errors, HasSubstr("End of command file.")) << environment.logs();
        const std::string log = environment.read("commlog");
        EXPECT_EQ(log.find("!!!"), std::string::npos) << log << '\n' << environment.logs();
    }

    test::Environment environment;
};

constexpr Placement kPlacements[] = {
    {"OverAPipe", "*:000,100,101:db2\n"},
    {"InProcess", "*:000,100,101:db2lib\n"},
    // Every reference crosses from one connection to the other.
    {"OnTwoDrivers", "tcsls001:000:db2(SIDE=b)\ntcitm001:000:db2(SIDE=b)\n*:000,100,101:db2(SIDE=a)\n"},
};

class Placed : public CommandFiles, public testing::WithParamInterface<std::tuple<const char*, Placement>> {};

TEST_P(Placed, Passes) {
    const auto& [file, placement] = GetParam();
    environment.write("lib/tabledef6.2", placement.table_definitions);
    environment.write("lib/compnr6.2", "tc:100:101\n");
    expect_to_pass(file);
}

// Five files on three placements make 15 tests. Joining both names, as in basicsOverAPipe, keeps
// each test name unique, which GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(
    CommandFiles, Placed,
    testing::Combine(testing::Values("basics", "duplicates", "references", "delayed_locks", "companies"),
                     testing::ValuesIn(kPlacements)),
    [](const auto& test) { return std::get<0>(test.param) + std::string(std::get<1>(test.param).name); });

// The trace must show the driver reporting the missing dictionary and the client then sending it.
// The variable is unset straight after the run, so that later tests in this process do not inherit
// it.
TEST_F(CommandFiles, ADriverThatLacksADictionaryIsSentItAndAskedAgain) {
    environment.write("lib/tabledef6.2", "*:000,100,101:db2\n");
    ::setenv("QDM_DEBUG", "02", 1);
    const test::ProgramResult result = run("basics");
    ::unsetenv("QDM_DEBUG");
    EXPECT_THAT(result.errors, HasSubstr("End of command file."));
    EXPECT_THAT(result.errors, testing::ContainsRegex("Some DD missing: 1:\ntccom002000 \n"
                                                      "-> DD_INFO_TABLE: send DD of tccom002 compnr 000"));
}

/// One driver, over a pipe or in this process.
class OnOneDriver : public CommandFiles, public testing::WithParamInterface<Placement> {
protected:
    explicit OnOneDriver(test::Store store = test::Store::kClassic) : CommandFiles(store) {
        // GoogleTest sets the parameter before it constructs the fixture, so GetParam() can be
        // used here.
        environment.write("lib/tabledef6.2", GetParam().table_definitions);
    }
};

TEST_P(OnOneDriver, ARoleHidesRowsAndLimitsChanges) {
    // Runs first, while the user file still says usertype:S; the role comes into force only with
    // the edit below.
    expect_to_pass("customers");
    const std::string user_file = formatted("lib/user/u%s", test::Environment::kUser);
    environment.write(user_file,
                      replace_all(environment.read(user_file), "usertype:S", "usertype:N\ntermauth:CON:\nroles:sales"));
    // The condition limits the role to rows of tccom001 whose kind is 1.
    environment.write(role_file_name(RoleType::kTable, "sales"), "sales:\ntccom001:*:M:kind = 1\n");
    expect_to_pass("permissions");

    // The same command file passed a moment ago, so the refused logon comes from this role line
    // alone.
    environment.write(role_file_name(RoleType::kTable, "sales"), "sales:\ntccom001:*:MM\n");
    EXPECT_THAT(run("permissions").errors, HasSubstr("Failed to logon to qdm; qdm_errno 217"));
}

// Differs from its base only in the store, which has to be chosen before the environment is built
// and is therefore passed up through the constructors.
class UnicodeOnOneDriver : public OnOneDriver {
protected:
    UnicodeOnOneDriver() : OnOneDriver(test::Store::kUnicode) {}
};

TEST_P(UnicodeOnOneDriver, AColumnHasATextForEachLanguage) {
    environment.write("lib/data_langs", "en_US:b\nnl_NL:a\n");
    expect_to_pass("languages");
    // The log has to show that the Dutch text was filled from the en_US one, which the command
    // file's own result does not tell.
    EXPECT_THAT(environment.read("commlog"), testing::ContainsRegex("dsca<nl_NL> += 'Nut +' \\(en_US\\)"));
}

constexpr Placement kOneDriver[] = {{"OverAPipe", "*:*:db2\n"}, {"InProcess", "*:*:db2lib\n"}};
// Shared by the two suites below; it names a test after its placement instead of its index.
const auto kPlacementName = [](const auto& test) { return std::string(test.param.name); };
INSTANTIATE_TEST_SUITE_P(CommandFiles, OnOneDriver, testing::ValuesIn(kOneDriver), kPlacementName);
INSTANTIATE_TEST_SUITE_P(CommandFiles, UnicodeOnOneDriver, testing::ValuesIn(kOneDriver), kPlacementName);

}  // namespace
}  // namespace tarv

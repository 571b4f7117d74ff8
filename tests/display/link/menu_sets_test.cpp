// Character menus against the tests' display server. Their labels and hit tests follow the direction of the user's
// language, which the runtime reads from the languages table: these cases bring a database with that table.
#include <gmock/gmock.h>

#include "display/dspeer/run.h"
#include "support/environment.h"
#include "support/runtime.h"
#include "support/sample_dictionary.h"

namespace tarv {
namespace {

constexpr std::string_view kLanguageDomains = R"(D
:NAME ttbyte
:TYPE b
D
:NAME ttcode
:TYPE s
:CLEN 1
D
:NAME ttcount
:TYPE l
)";

constexpr std::string_view kLanguagesTable = R"(F
:NAME rorar110.code
:DOMA ttcode
F
:NAME rorar110.bidi
:DOMA ttbyte
F
:NAME rorar110.Refcntd
:DOMA ttcount
F
:NAME rorar110.Refcntu
:DOMA ttcount
I
:INDX 1
:ACTV 1
:DUPL 0
:KEYF rorar110.code
)";

/// The logs of the environment after the case.
std::string run_case(const std::string& name) {
    const test::Environment environment;
    test::install_sample_dictionary(environment);
    test::write_dictionary_file(environment, "dtt.pd", kLanguageDomains);
    test::write_dictionary_file(environment, "drorar110", kLanguagesTable);
    environment.write("lib/tabledef6.2", "*:*:db2\n");
    const std::string folder = test::source_path("tests/display/link/with_database");
    test::install_program(environment, "program", test::read_file(folder + "/" + name + ".src"));
    const test::ProgramResult result = test::run_dspeer_file(environment, folder + "/" + name + ".peer");
    EXPECT_EQ(result.status, 0) << result.output << result.errors;
    return environment.logs();
}

TEST(MenuSets, MenuControlWalksThreeMenuFilesAndRefusesDamagedOnes) {
    const std::string logs = run_case("menu_control");
    // A menu file of another kind is logged as well as shown, as a form file is.
    EXPECT_THAT(logs, testing::HasSubstr("Log_mesg: special 14003 of (F_MENU:mtwrng1) incorrect"));
}

}  // namespace
}  // namespace tarv

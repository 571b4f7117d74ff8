// The loader, beside the small libraries of small_oci/: a copy of this program in a folder beside one of them finds
// it first, as the library search takes the program's own shlib before any other, and says what it found.
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <gmock/gmock.h>

#include "driver/common/errors.h"
#include "driver/oracle/library.h"
#include "env/log/log.h"
#include "platform/process.h"
#include "support/environment.h"
#include "support/paths.h"
#include "support/programs.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

namespace fs = std::filesystem;

constexpr const char* kChildVariable = "TARV_SMALL_OCI_CHILD";

/// In the copy: loads the library beside it and writes the result, the error and the version.
TEST(Loader, ReportsWhatTheLibraryBesideItHas) {
    if (!std::getenv(kChildVariable)) GTEST_SKIP() << "runs in the copies of the other cases";
    log_start_program("loader");
    const int result = oci_load_library();
    const OraVersion& v = ora_client_version;
    std::printf("result %d errno %d version %d.%d.%d.%d.%d\n", result, dbs_errno, v[0], v[1], v[2], v[3], v[4]);
}

/// What the program at `program` says when it loads the library that it finds, and the environment's logs.
std::string loaded_by(const std::string& program, const tarv::test::Environment& environment) {
    const tarv::test::ProgramResult run =
        tarv::test::run_program({.program = program,
                                 .arguments = {"--gtest_filter=Loader.ReportsWhatTheLibraryBesideItHas"},
                                 .variables = {std::string(kChildVariable) + "=1"}});
    return run.output + run.errors + environment.logs();
}

/// What the copy beside the small library `variant` says, and the environment's logs.
std::string loaded(const char* variant) {
    const tarv::test::Environment environment;
    const fs::path folder = fs::path(environment.root()) / "client";
    fs::create_directories(folder / "bin");
    fs::copy(tarv::test::build_path(std::string("test/small_oci/") + variant + "/shlib"), folder / "shlib");
    fs::copy(tarv::test::build_path("shlib/dremlib.so"), folder / "shlib");  // which the program links
    fs::copy(tarv::test::build_path("test/driver_oracle_test"), folder / "bin/driver_oracle_test");
    return loaded_by((folder / "bin/driver_oracle_test").string(), environment);
}

TEST(Loader, TakesTheVersionFromTheWordOrTheFunctionsThatTheLibraryHas) {
    EXPECT_THAT(loaded("vsnnum"), testing::HasSubstr("result 0 errno 0 version 10.2.1.0.0"));
    EXPECT_THAT(loaded("ping"), testing::HasSubstr("result 0 errno 0 version 10.1.0.0.0"));
    const std::string bare = loaded("bare");
    EXPECT_THAT(bare, testing::HasSubstr("result 0 errno 0 version 9.2.0.0.0"));
    for (const char* name : {"vsnnum", "OCIPing", "OCIClientVersion"}) {
        EXPECT_THAT(bare, testing::HasSubstr(formatted("Load of symbol failed '%s';", name)));
    }
}

TEST(Loader, TheEnvironmentsOwnLibraryHasEveryNameAndLogsNothing) {
    const tarv::test::Environment environment;
    const std::string report = loaded_by(tarv::test::build_path("test/driver_oracle_test"), environment);
    EXPECT_THAT(report, testing::HasSubstr("result 0 errno 0 version 19.0.0.0.0"));
    EXPECT_THAT(report, testing::Not(testing::HasSubstr("failed")));
}

TEST(Loader, NamesTheFirstRequiredFunctionThatIsMissing) {
    const std::string report = loaded("without_break");
    EXPECT_THAT(report, testing::HasSubstr(formatted("result -1 errno %d version 0.0.0.0.0", E_QDM_DATABASE_OFF)));
    EXPECT_THAT(report, testing::HasSubstr("Missing symbols in Shared Oracle library"));
    EXPECT_THAT(report, testing::HasSubstr("Missing symbol: OCIBreak"));
    EXPECT_THAT(report, testing::HasSubstr(", library = oci.so"));
}

}  // namespace
}  // namespace tarv::driver

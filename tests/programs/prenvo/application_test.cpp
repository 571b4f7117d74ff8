/*
 * Starts the program silently with /s in a test environment, raises a fatal message from a made-up
 * place, and checks that the logs hold both its text and the line that names the file and line
 * number passed to al_fatal_mesg.
 */
#include "programs/prenvo/window/application.h"

#include <gmock/gmock.h>

#include "env/log/diagnostics.h"
#include "programs/prenvo/qt_application.h"
#include "support/environment.h"

namespace tarv::print {
namespace {

using testing::HasSubstr;

TEST(Application, ASilentProgramLogsAFatalMessageAgainWithItsPlace) {
    application();
    test::Environment environment;
    CPrenvoApp prenvo;
    char name[] = "prenvo", silent[] = "/s";
    char* argv[] = {name, silent, nullptr};
    ASSERT_FALSE(prenvo.InitInstance(2, argv));
    al_fatal_mesg("reader.cpp", 12, "%s", "out of paper");
    const std::string logs = environment.logs();
    EXPECT_THAT(logs, HasSubstr("out of paper"));
    EXPECT_THAT(logs, HasSubstr("File reader.cpp, line 12: out of paper"));
}

}  // namespace
}  // namespace tarv::print

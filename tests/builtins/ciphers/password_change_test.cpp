/*
 * Runs a program that changes the password of the current account three times, through the test's
 * PAM module. The printed results, the logs and the password database are then compared with what
 * one refused and two accepted changes should leave.
 */
#include <gmock/gmock.h>

#include "platform/account.h"
#include "support/login_daemon.h"
#include "support/runtime.h"
#include "util/strings.h"

namespace tarv {
namespace {

using testing::HasSubstr;

TEST(ChangePassword, GoesThroughPamAndTellsAWrongOldOne) {
    const test::Environment environment;
    // The account is the one that the runtime runs as, known to the test's PAM module with this password.
    const platform::Account self = platform::current_account().value();
    const test::LoginWorld world(environment, {{.name = self.name, .password = "secret", .user_id = self.user_id}});
    test::install_program(environment, "changer", R"(function main() {
        vek.mesg$(concat$(" ", change.password("wrong", "first"), change.password("secret", "first"),
                          change.password("first", "second")))
    })");
    const test::ProgramResult run = test::run_program({
        .program = environment.path("bin/ntvekta"),
        .arguments = {"-server", "-install", "-logfile", environment.path("tmp/runtime.log"), "./changer"},
        .variables = world.variables(),
        .directory = environment.root(),
    });
    const test::ProgramResult log = test::split_runtime_log(run.status, environment.read("tmp/runtime.log"));
    // The wrong old password gives -3. The third change gives 0 only because the second had really
    // made "first" the password.
    EXPECT_THAT(log.output, HasSubstr("\n-3 0 0\n")) << log.errors << run.errors;
    const std::string errors = log.errors + environment.logs();
    EXPECT_THAT(errors, HasSubstr("error -3 changing password"));
    // First and last occurrence are the same, so the message stands there once and the accepted
    // changes logged none.
    EXPECT_EQ(errors.find("changing password"), errors.rfind("changing password")) << errors;
    EXPECT_THAT(environment.read("wrappers/passdb"), HasSubstr(self.name + ":second:"));
}

}  // namespace
}  // namespace tarv

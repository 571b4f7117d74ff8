// The driver's logon through the runtime and the embedded-SQL stand-in, as a 4GL program meets it.
#include <gmock/gmock.h>

#include <filesystem>

#include "support/environment.h"
#include "support/files.h"
#include "support/paths.h"
#include "support/runtime.h"

namespace tarv::test {
namespace {

using testing::HasSubstr;
using testing::Not;

class Logon : public testing::Test {
protected:
    Logon() {
        std::filesystem::copy(source_path("examples/orders/dictionary"), environment.path("application"),
                              std::filesystem::copy_options::recursive);
        environment.write("lib/tabledef6.2", "*:*:informix\n");
        install_program(environment, "orders", read_file(source_path("examples/orders/orders.src")),
                        {"-I", source_path("examples/orders")});
    }

    Environment environment;
};

TEST_F(Logon, ANameThatIsNoPlainWordIsRefusedBeforeAnythingIsSent) {
    // The password is the empty one, enciphered as the environment's own files have it.
    const std::string users = read_file(environment.path("lib/informix/inf_users"));
    const std::string password =
        users.substr(users.find("tarv:tarv:") + 10, users.rfind(':') - users.find("tarv:tarv:") - 10);
    environment.write("lib/informix/inf_users", "tarv:o'brien:" + password + ":tarv\n");
    const ProgramResult result = run_runtime(environment, {"./orders"});
    EXPECT_NE(result.status, 0);
    const std::string logs = environment.logs();
    EXPECT_THAT(result.errors + logs, HasSubstr("is no plain word"));
    EXPECT_THAT(logs, HasSubstr("Error 402 (Configuration error detected)"));
    EXPECT_THAT(logs, Not(HasSubstr(password)));
}

}  // namespace
}  // namespace tarv::test

#include <gmock/gmock.h>

#include <string>

#include "driver/admin/users/operations.h"
#include "platform/file.h"

namespace tarv::dba {
namespace {

// The login is a database operation as any other: its warning fails the operation with the warning's result line,
// and the run is not logged in.
TEST(UserOperations, ALoginThatWarnsFailsWithTheWarningsResultLine) {
    const std::string path = testing::TempDir() + "login_warning_results";
    DbaContext context;
    context.out = sopen(path, "wt");
    ASSERT_TRUE(context.out);
    context.operations.login = [](DbaContext& self) {
        self.native_error = 7;
        self.native_text = "password expires";
        return kWarning;
    };
    context.operations.check_password = [](DbaContext&) { return kDone; };
    context.operation = Operation::kCheckPassword;
    context.dbms_user = "d";
    context.user_password = "x";
    context.group = "g";
    EXPECT_FALSE(run_operation(context));
    EXPECT_FALSE(context.logged_in);
    context.out.reset();
    EXPECT_EQ(platform::read_file(path).value_or(""), "d\t-2\t7\t[password expires]\n");
    static_cast<void>(platform::remove_file(path));
}

}  // namespace
}  // namespace tarv::dba

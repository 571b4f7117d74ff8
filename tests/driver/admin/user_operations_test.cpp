#include <gmock/gmock.h>

#include <cstring>
#include <string>

#include "driver/admin/users/accounts.h"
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

// The account service's fixed texts are its own; any other number has none, and the message falls back on the
// system's text for it.
TEST(UserOperations, TheAccountServicesFixedTextsAndNoOthers) {
    const struct {
        uint32_t error;
        const char* fixed;
    } cases[] = {
        {5, "No permission, Access denied."},
        {86, "ERROR_INVALID_PASSWORD: Invalid password."},
        {122, "Error Insufficient Buffer."},
        {127, "Proc not found."},
        {1216, "ERROR_INVALID_PASSWORDNAME: Invalid password."},
        {1337, "ERROR_INVALID_SID: Invalid SID."},
        {1722, "RPC S Server Unavailable. Often occurs on first attempt."},
        {2220, "NERR_GroupNotFound: NT Group not found."},
        {2221, "NERR_UserNotFound: NT User not found."},
        {2224, "NERR_UserExists:  NT User already exist."},
        {2351, "NERR_InvalidComputer: Invalid computer."},
        {2453, "NERR_DCNotFound: Domain Controller not found."},
        {1378, nullptr},
        {2, nullptr},
    };
    for (const auto& [error, fixed] : cases) {
        SCOPED_TRACE(error);
        if (fixed) {
            ASSERT_NE(nt_error_text(error), nullptr);
            EXPECT_STREQ(nt_error_text(error), fixed);
            EXPECT_EQ(account_error_text(error), fixed);
        } else {
            EXPECT_EQ(nt_error_text(error), nullptr);
        }
    }
    EXPECT_EQ(account_error_text(1378), "ERROR_MEMBER_IN_ALIAS: User is already a member of the NT group.");
    EXPECT_EQ(account_error_text(2), std::strerror(2));
}

}  // namespace
}  // namespace tarv::dba

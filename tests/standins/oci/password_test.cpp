#include <gmock/gmock.h>

#include "standins/oci/password_server.h"
#include "standins/oci/session.h"
#include "support/environment.h"

namespace tarv::test {
namespace {

/// A session with the password, or with external credentials when it is empty.
int32_t log_on(const std::string& password) {
    SCOPED_TRACE(password);
    OciSession session("", "nobody");  // to have the handles; its logon is as another user
    OCISessionEnd(session.service, session.error, session.session, OCI_DEFAULT);
    OCIAttrSet(session.session, OCI_HTYPE_SESSION, const_cast<char*>("tarv"), 4, OCI_ATTR_USERNAME, session.error);
    OCIAttrSet(session.session, OCI_HTYPE_SESSION, const_cast<char*>(password.data()), password.size(),
               OCI_ATTR_PASSWORD, session.error);
    const int32_t code = session.check(OCISessionBegin(session.service, session.error, session.session,
                                                       password.empty() ? OCI_CRED_EXT : OCI_CRED_RDBMS, OCI_DEFAULT));
    EXPECT_THAT(session.message, testing::Not(testing::HasSubstr(kPassword)));
    return code;
}

TEST(Passwords, AServerThatChecksThemRefusesAWrongOne) {
    Environment environment;
    PasswordServer server;
    EXPECT_EQ(log_on(kPassword), 0);
    EXPECT_EQ(log_on("wrong"), 1017);
    EXPECT_EQ(log_on(""), 1017);  // external credentials give none
}

}  // namespace
}  // namespace tarv::test

/*
 * Checks how the layer opens, refuses and closes Oracle sessions, and what it fixes before any
 * attach: its properties, physical table names and the rule for external credentials. In the
 * refusal cases the attach itself returns 0, and the error comes from the first session request,
 * with its reason in the log. The accounts, properties and server link are state of the process,
 * so some cases reset what they change.
 */
#include <cstdlib>

#include "driver/common/user_files.h"
#include "driver/oracle/oracle_test.h"
#include "driver/oracle/records.h"
#include "driver/oracle/sessions.h"
#include "env/users/password.h"
#include "standins/oci/password_server.h"

namespace tarv::driver::test {
namespace {

using testing::HasSubstr;

class Sessions : public OracleTest {
protected:
    // The version variable belongs to the process and would reach later tests. The destructor
    // clears it even when an ASSERT has ended a case early.
    ~Sessions() override { ::unsetenv("TARV_OCI_SERVER_VERSION"); }
};

TEST_F(Sessions, AServerBeforeNineTwoIsRefused) {
    ::setenv("TARV_OCI_SERVER_VERSION", "9.0", 1);
    ASSERT_EQ(attach(), 0) << environment.logs();
    EXPECT_EQ(call(AttSessionRequest{"main"}).retval, E_QDM_CONFIG);
    EXPECT_THAT(environment.logs(), HasSubstr("Support for Oracle 9.0 has been withdrawn"));
}

TEST_F(Sessions, AClientCharacterSetThatIsNotTheServersIsRefused) {
    // The setting goes in as a line of the attach text, so the attach still succeeds and the
    // mismatch shows up when a session is requested.
    ASSERT_EQ(attach("nls_lang:AMERICAN_AMERICA.WE8ISO8859P1\n"), 0) << environment.logs();
    EXPECT_EQ(call(AttSessionRequest{"main"}).retval, E_QDM_CONFIG);
    EXPECT_THAT(environment.logs(), HasSubstr("Incompatible NLS Characterset settings:"));
}

TEST_F(Sessions, AnUnknownServiceIsRefusedWithTheSettings) {
    ASSERT_EQ(attach("oracle_service_name:no-such(base\n"), 0) << environment.logs();
    EXPECT_EQ(call(AttSessionRequest{"main"}).retval, E_QDM_DATABASE_OFF);
    EXPECT_THAT(environment.logs(), HasSubstr("Check the Oracle settings:"));
}

TEST_F(Sessions, AConnectTextLongerThanTheLibraryTakesIsRefusedNotCut) {
    // The 5000 in the expected message counts the value alone, without the setting's name, its
    // colon or the line end.
    ASSERT_EQ(attach("oracle_service_name:" + std::string(5000, 'o') + "\n"), 0) << environment.logs();
    EXPECT_EQ(call(AttSessionRequest{"main"}).retval, E_QDM_DATABASE_OFF);
    EXPECT_THAT(environment.logs(), HasSubstr("Connect text of 5000 bytes exceeds"));
}

/// The session settings stand in SQL as they are, so a value that is no plain word never reaches the database.
TEST_F(Sessions, ASettingThatIsNoPlainWordIsRefused) {
    ASSERT_EQ(attach("nls_comp:ANSI; DROP TABLE x\n"), 0) << environment.logs();
    EXPECT_EQ(call(AttSessionRequest{"main"}).retval, E_QDM_CONFIG);
    EXPECT_THAT(environment.logs(), HasSubstr("is no plain word"));
}

/// On a server that checks passwords, a wrong one refuses the logon, and no log holds it.
TEST_F(Sessions, AWrongPasswordIsRefusedAndWrittenNowhere) {
    const tarv::test::PasswordServer server;
    const std::string wrong = "not-the-secret";
    // The users file carries the wrong password in encoded form, so the layer reads a well-formed
    // entry and it is the server that turns the logon down.
    environment.write("lib/ora/ora_users", "tarv:tarv:" + *user_pwd_encode_plain(wrong) + ":tarv\n");
    ASSERT_EQ(attach("dbslog:07777\n"), 0) << environment.logs();
    EXPECT_EQ(call(AttSessionRequest{"main"}).retval, E_QDM_LOGON_DENIED);
    // The logs are read after the detach, so the search below covers what the detach writes as
    // well.
    dbs_detach_server();
    const std::string logs = environment.logs();
    EXPECT_THAT(logs, HasSubstr("ORA-01017")) << "the logon reached the server";
    // These two searches mean something because the check above proves that a logon with the
    // password took place. Both the password sent and the one the server expects must be absent.
    EXPECT_EQ(logs.find(wrong), std::string::npos);
    EXPECT_EQ(logs.find(tarv::test::kPassword), std::string::npos);
}

/// Every session is linked to one attach of the server, which the last one to close detaches.
TEST_F(Sessions, ShareOneServerThatTheLastOfThemDetaches) {
    connect();
    // The pointer is kept while one session is open, so the comparisons below show that the second
    // session reuses the attach. The links go from 2 to 1 to 0, and the server pointer becomes
    // null at 0.
    const oci::OCIServer* server = ora_env().server;
    ASSERT_NE(server, nullptr);
    const int32_t other = open_session("other");
    EXPECT_EQ(ora_env().server, server);
    EXPECT_EQ(ora_env().links, 2);
    EXPECT_EQ(call(DetSessionRequest{other}).retval, 0);
    EXPECT_EQ(ora_env().links, 1);
    EXPECT_EQ(ora_env().server, server);
    EXPECT_EQ(call(DetSessionRequest{s_id}).retval, 0);
    EXPECT_EQ(ora_env().links, 0);
    EXPECT_EQ(ora_env().server, nullptr);
}

/// What the engine and the framework read of the layer before any attach.
TEST(Entry, SetsTheLayersFixedProperties) {
    const tarv::test::Environment environment;
    // Creating the layer fills in the properties, so it must come before they are read.
    const std::unique_ptr<dbs_driver_ops> layer = ora_init_driver_ops();
    const dbs_server_property& p = dbs_properties();
    EXPECT_EQ(p.column_format, 7);
    EXPECT_EQ(p.sql_flags, 0x428F00u);
    EXPECT_EQ(p.sql_flags2, 0x1300u);
    // The leading string makes each plus append a character; adding the separators directly would
    // sum their character codes.
    EXPECT_EQ(std::string(1, p.split_separator) + p.dot_replacement + p.element_separator, "$$#");
    EXPECT_EQ(p.concat_operator, "||");
    EXPECT_EQ(p.bind_marker, "");
    EXPECT_EQ(p.users_file, "lib/ora/ora_users");
    EXPECT_EQ(p.groups_file, "lib/ora/ora_groups");
    EXPECT_EQ(p.timestamp_format, "TIMESTAMP '%s'");
    EXPECT_EQ(p.indicator_size, 2);
    EXPECT_EQ(p.length_size, 2);
    EXPECT_EQ(p.native_flag_b, 1);
}

TEST(Entry, NamesATableAndItsShadowForTheGroupAndTheCompany) {
    const tarv::test::Environment environment;
    const std::unique_ptr<dbs_driver_ops> layer = ora_init_driver_ops();
    ora_accounts().group.name = "dbo1";
    dbs_dd shadow, dd;
    dd.name = "abc001";
    dd.phys_compnr = 7;
    dd.shadow = &shadow;
    // One call names both tables. With group dbo1 and company 7, abc001 becomes dbo1.tabc001007:
    // the group, a t, the name and the company in three digits. The shadow has no name of its own
    // here and gets the same text with an s.
    EXPECT_EQ(layer->handle_ddinfo(dd), 0);
    EXPECT_EQ(dd.phys_name, "dbo1.tabc001007");
    EXPECT_EQ(shadow.phys_name, "dbo1.sabc001007");
    // The accounts outlive the test, so the group name is cleared for the cases that follow.
    ora_accounts() = {};
}

TEST(Credentials, AreTheSystemsForANameWithThePrefix) {
    ::unsetenv("OS_AUTHENT_PREFIX");
    // With the environment variable unset, the prefix is OPS$, compared without regard to case.
    // OPS alone lacks the dollar sign and does not match.
    EXPECT_TRUE(ora_uses_external_credentials("OPS$SMITH"));
    EXPECT_TRUE(ora_uses_external_credentials("ops$smith"));
    EXPECT_FALSE(ora_uses_external_credentials("SMITH"));
    EXPECT_FALSE(ora_uses_external_credentials("OPS"));
}

TEST_F(Sessions, SayWhichVersionsTheyRunOn) {
    ASSERT_EQ(attach(), 0) << environment.logs();
    std::string text;
    // The same string carries the request in and the answer out, which is why it is cleared and
    // written again before the second inquiry.
    ByteWriter(text).write<int32_t>(101);
    EXPECT_EQ(dbs_layer().exec_server(kSystemInquiry, text), 0);
    // MatchesRegex must match the whole text, so nothing may follow the words about the server.
    EXPECT_THAT(text, testing::MatchesRegex("client: [0-9.]+, server: not attached"));
    s_id = open_session();
    text.clear();
    ByteWriter(text).write<int32_t>(101);
    EXPECT_EQ(dbs_layer().exec_server(kSystemInquiry, text), 0);
    EXPECT_THAT(text, HasSubstr("server: 19.0.0.0.0"));
}

}  // namespace
}  // namespace tarv::driver::test

/*
 * Runs the installation program on requests that it should refuse, together with a few that it
 * should accept. A test prepares the front end's file, queues actions in it and lets process run
 * them. It then reads the outcome back: status and output from the run, code, message, marks and
 * remaining actions from the file, and roles from the database server. The file carries state from
 * one run to the next, so a test that aims at a later action first runs the check with good values
 * and spoils something afterwards. The refused adds must also leave no new roles behind.
 */
#include <gmock/gmock.h>

#include <filesystem>

#include "programs/venmor/front_end.h"
#include "support/paths.h"

namespace tarv::test {
namespace {

using testing::HasSubstr;
using Refusals = OracleInstallation;

TEST_F(Refusals, ANewFileOffersTheLocalInstanceAndTheServiceNameWithoutADbaPassword) {
    const ProgramResult written = front.venmor({"-x", front.file(), "shop"});
    ASSERT_EQ(written.status, 0) << written.output;
    // The expected text is a file in the source tree, compared whole, so a change of any default
    // or of the layout needs that file changed too. If it cannot be read, the question mark takes
    // its place and the comparison fails instead of the test ending with an exception.
    EXPECT_EQ(front.text(), platform::read_file(source_path("tests/programs/venmor/new_file.xml")).value_or("?"));
    EXPECT_THAT(written.output, HasSubstr("Ora Discovery not yet finished, no Oracle initialization needed.\n"));
}

/// What the check refuses: the Part's message, the marks, and nothing made.
TEST_F(Refusals, TheCheckRefusesWhatCannotServeTheInstallation) {
    // The table makes this an account with data of its own. The case below gives its right
    // password, so the refusal must come from the ownership, 5303, and not from a failed logon.
    direct.make_account("taken", "its own");
    direct.execute("CREATE DATABASE oracle");
    superuser("oracle").execute("CREATE SCHEMA taken AUTHORIZATION taken; CREATE TABLE taken.t (k integer)");
    // The last case names this account with the password wrong, so the account has to exist
    // beforehand: the message speaks of an existing installation user.
    direct.make_account("clerk", "the clerk's");
    struct Case {
        std::string what;
        std::function<void(const FrontEnd&)> change;
        std::string code, message;
        std::vector<std::string> invalid;  // kind:name
    };
    // Gives back a change that sets the name and the password under one key. The inner lambda
    // copies its strings, because the parameters are gone by the time the loop calls it.
    const auto account = [](std::string key, std::string name, std::string password) {
        return [=](const FrontEnd& front) {
            front.set("AUTHENTICATION_PARAMETER", key, name, "101");
            front.set_password(key, password, "101");
        };
    };
    const Case kCases[] = {
        {"a wrong DBA password",
         [](const FrontEnd& front) { front.set_password("ttmorv.ora.aut_dba", "wrong", "101"); },
         "5012",
         "Tarv Error = 540, Oracle Sid = 'oracle'",
         {"AUTHENTICATION_PARAMETER:ttmorv.ora.aut_dba"}},
        {"a home that is not there",
         [](const FrontEnd& front) { front.set("CONNECT_PARAMETER", "ttmorv.ora.ora_home", "/no/such/home", "101"); },
         "5012",
         "Oracle Home '/no/such/home' does not exist",
         {"CONNECT_PARAMETER:ttmorv.ora.ora_home"}},
        {"a DBA shared with another password",
         account("ttmorv.ora.aut_group", "SYSTEM", "other"),
         "5304",
         "Oracle accounts are shared, but passwords differ",
         {"AUTHENTICATION_PARAMETER:ttmorv.ora.aut_dba", "AUTHENTICATION_PARAMETER:ttmorv.ora.aut_group"}},
        {"a group that owns tables",
         account("ttmorv.ora.aut_group", "taken", "its own"),
         "5303",
         "Tarv table owner taken already exists and owns data",
         {"AUTHENTICATION_PARAMETER:ttmorv.ora.aut_group"}},
        {"a wrong user password",
         account("ttmorv.ora.aut_user", "clerk", "wrong"),
         "5305",
         "The Oracle password of the existing installation user clerk is not correct",
         {"AUTHENTICATION_PARAMETER:ttmorv.ora.aut_user"}},
    };
    for (const Case& refused : kCases) {
        // Each case starts from a newly prepared file, so that the change and the marks of the
        // case before do not count in this one.
        front.prepare(home, "shop", "newcomer", "pw");
        refused.change(front);
        // The add is queued behind the check in the same run. A check that reported its error and
        // let the run go on would be caught by the roles counted below.
        front.queue({"DBADM_DATABASE_CHECK", "DBADM_DATABASE_ADD"});
        const ProgramResult result = front.process();
        EXPECT_EQ(result.status, 1) << refused.what << result.output;
        EXPECT_EQ(front.error_code(), refused.code) << refused.what;
        EXPECT_EQ(front.error_message(), refused.message) << refused.what;
        for (const std::string& mark : refused.invalid) {
            // The mark is split at its first colon: CONNECT_PARAMETER:ttmorv.ora.ora_home gives
            // the kind CONNECT_PARAMETER and the name ttmorv.ora.ora_home.
            const size_t colon = mark.find(':');
            EXPECT_EQ(front.validity(mark.substr(0, colon), mark.substr(colon + 1)), "FALSE") << refused.what << mark;
        }
        // XPath's name() takes the first node of a set, here the attributes of ACTION. The answer
        // shows that the add is still in the file and that the check no longer stands before it.
        EXPECT_EQ(front.value("name(/RDBMS_INSTALLATION/ACTION/@*)"), "DBADM_DATABASE_ADD") << refused.what;
        EXPECT_EQ(front.value("//PRIVATE_ATTRIBUTES/@ConnectChkDone"), "") << refused.what;
        // The user newcomer is known only from the call of prepare, so a role of that name could
        // come only from the add.
        EXPECT_EQ(direct.number("SELECT count(*) FROM pg_roles WHERE rolname IN ('shop', 'r_shop', 'newcomer')"), 0)
            << refused.what;
    }
}

// A server that the layer does not support begins no session, so it is no logon.
TEST_F(Refusals, AServerTooOldForTheLayerIsNoLogon) {
    front.prepare(home, "shop", "clerk", "pw");
    ::setenv("TARV_OCI_SERVER_VERSION", "8.1.7", 1);
    front.queue({"DBADM_DATABASE_CHECK"});
    // The version variable belongs to the whole process. It is removed right after the run, before
    // anything is compared, so that later tests do not meet the old server.
    const ProgramResult result = front.process();
    ::unsetenv("TARV_OCI_SERVER_VERSION");
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_EQ(front.error_message(), "Tarv Error = 402, Oracle Sid = 'oracle'");
}

TEST_F(Refusals, AnUninstallChecksOnlyTheDba) {
    direct.make_account("clerk", "the clerk's");
    // The account exists with another password than the one given here. In the table of the
    // check's refusals the same mismatch ends in 5305.
    front.prepare(home, "shop", "clerk", "wrong");
    // This attribute of the root element is what turns the user check off, and it has to be in the
    // file before the check runs.
    front.edit({"-i", "/RDBMS_INSTALLATION", "-t", "attr", "-n", "DATABASE_UNINSTALL", "-v", "TRUE"});
    front.queue({"DBADM_DATABASE_CHECK"});
    const ProgramResult result = front.process();
    EXPECT_EQ(result.status, 0) << result.output << result.errors;
    EXPECT_THAT(result.output, HasSubstr("Uninstall active, so no user check\n"));
    // The check succeeds, yet it leaves no sign of a finished connection check, since the user was
    // not looked at.
    EXPECT_EQ(front.value("//PRIVATE_ATTRIBUTES/@ConnectChkDone"), "");
}

TEST_F(Refusals, HostileNamesAndPasswordsFailTheAddAndMakeNothing) {
    struct Case {
        std::string key, name, password, code;
    };
    // The names hold a semicolon, 31 characters, one more than the 30 of a classic Oracle
    // identifier, and a letter outside ASCII; the passwords hold a double quote, which would end a
    // quoted password early. The key decides the code: 5302 for the group, 5301 for the user.
    const Case kCases[] = {
        {"ttmorv.ora.aut_group", "shop; drop user system", "pw", "5302"},
        {"ttmorv.ora.aut_group", std::string(31, 'g'), "pw", "5302"},
        {"ttmorv.ora.aut_group", "shop", "say \"hi\"", "5302"},
        {"ttmorv.ora.aut_user", "n\xc3\xa4me", "pw", "5301"},
        {"ttmorv.ora.aut_user", "clerk", "it\" IDENTIFIED BY \"x", "5301"},
    };
    for (const Case& hostile : kCases) {
        front.prepare(home, "shop", "clerk", "pw");
        // Both actions pass with ordinary values first. The hostile value goes in afterwards, so
        // that it is the add itself that meets it and not the check.
        front.queue({"DBADM_DATABASE_CHECK", "DBADM_DATABASE_VALIDATE_CONF"});
        ASSERT_EQ(front.process().status, 0) << hostile.name;
        front.set("AUTHENTICATION_PARAMETER", hostile.key, hostile.name, "101");
        front.set_password(hostile.key, hostile.password, "101");
        front.queue({"DBADM_DATABASE_ADD"});
        EXPECT_EQ(front.process().status, 1) << hostile.name;
        EXPECT_EQ(front.error_code(), hostile.code) << hostile.name;
        EXPECT_THAT(front.error_message(), testing::AnyOf(HasSubstr("dbs_errno = 1904"), HasSubstr("dbs_errno = 1988")))
            << hostile.name;
        // The patterns follow the names above: the first would find the name with the drop
        // statement, the second the 31 letters g, the third the name with the accented letter.
        EXPECT_EQ(direct.number("SELECT count(*) FROM pg_roles WHERE rolname LIKE '%drop%' OR rolname LIKE 'g%' OR "
                                "rolname LIKE 'n%'"),
                  0)
            << hostile.name;
    }
}

TEST_F(Refusals, LockAndArrayChoicesGiveTheDriversFlags) {
    front.prepare(home, "shop", "clerk", "pw");
    front.queue({"DBADM_DATABASE_CHECK"});
    ASSERT_EQ(front.process().status, 0);
    // The choices are changed between the check and the validation, and it is the validation's run
    // whose result is read from db_resource.
    front.set_config("ttmorv.ora.cfg_lcki", "FALSE");
    front.set_config("ttmorv.ora.cfg_lckd", "TRUE");
    front.set_config("ttmorv.ora.cfg_array", "TRUE");
    front.set_config("ttmorv.ora.cfg_optim", "FALSE");
    front.queue({"DBADM_DATABASE_VALIDATE"});
    ASSERT_EQ(front.process().status, 0) << front.error_message();
    const std::string resources = environment.read("lib/defaults/db_resource");
    // The line end belongs to the expected text, so a longer value that only begins with these
    // digits does not pass.
    EXPECT_THAT(resources, HasSubstr("ora_init:0141000\n")) << resources;
    EXPECT_THAT(resources, HasSubstr("dbsinit:0\n"));
}

}  // namespace
}  // namespace tarv::test

namespace tarv::test {
namespace {

// A look-up that fails tells nothing of the file: taken as found, the file would be missing with the run a success.
TEST_F(Refusals, AFileWhoseLookUpFailsFailsTheAdd) {
    front.prepare(home, "shop", "clerk", "pw");
    front.queue({"DBADM_DATABASE_CHECK", "DBADM_DATABASE_VALIDATE_CONF"});
    ASSERT_EQ(front.process().status, 0);
    front.add_file("ttmorv.dba.data", environment.path("oradata/dat01.dbf"), 1024, "101");
    // With the view renamed, a query on its old name is an error. An empty view would not do here,
    // for it would answer that the file is absent, which is a valid result and no failure.
    DirectConnection("oracle").execute(
        "REVOKE SELECT ON oracle.dba_data_files FROM PUBLIC; "
        "ALTER VIEW oracle.dba_data_files RENAME TO hidden_files");
    front.queue({"DBADM_DATABASE_ADD"});
    EXPECT_EQ(front.process().status, 1);
    EXPECT_EQ(front.error_code(), "1");
    EXPECT_THAT(front.error_message(),
                HasSubstr("Tablespace datspace, datafile " + environment.path("oradata/dat01.dbf")));
    // The role is looked for as well as the status, since a failed add must not leave the group's
    // account behind.
    EXPECT_EQ(count("SELECT count(*) FROM pg_roles WHERE rolname = 'shop'"), 0);
}

// Every failure of an action leaves its message for the front end, also one of the DBA's logon.
// After the check, Initialize starts the layer without a logon; the first action's logon finds a server that has
// become too old for the layer, or a DBA password changed since.
TEST_F(Refusals, ADbaThatCannotLogOnLaterIsSaid) {
    front.prepare(home, "shop", "clerk", "pw");
    front.queue({"DBADM_DATABASE_CHECK"});
    ASSERT_EQ(front.process().status, 0);
    const auto refused = [&](const std::string& text) {
        // Each action gets a run of its own, since a failure of the first would keep the others in
        // one queue from being tried.
        for (const char* action : {"DBADM_DATABASE_ADD", "DBADM_DATABASE_UNINSTALL", "DBADM_DATABASE_VALIDATE_CONF"}) {
            front.queue({action});
            const ProgramResult result = front.process();
            EXPECT_EQ(result.status, 1) << action;
            EXPECT_THAT(result.output, HasSubstr("Ora Initialize Oracle Settings\n<<dbadmStartup\n"));
            EXPECT_EQ(front.error_code(), "5012") << action;
            EXPECT_EQ(front.error_message(), text) << action;
            // The code is emptied after each action. Otherwise the 5012 of the add would still be
            // there for the next action and hide that it had written none.
            front.edit({"-u", "//DB_ERROR/@ERROR_CODE", "-v", ""});
        }
    };
    ::setenv("TARV_OCI_SERVER_VERSION", "8.1.7", 1);
    refused("Tarv Error = 402, the DBA account could not log on");
    ::unsetenv("TARV_OCI_SERVER_VERSION");
    EXPECT_EQ(count("SELECT count(*) FROM pg_roles WHERE rolname IN ('shop', 'clerk')"), 0);
    // The version variable is gone by now, so the second round fails by the password, 540, and not
    // by the version, 402.
    front.set_password("ttmorv.ora.aut_dba", "changed since", "101");
    refused("Tarv Error = 540, the DBA account could not log on");
}

}  // namespace
}  // namespace tarv::test

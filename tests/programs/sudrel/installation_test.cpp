#include <gmock/gmock.h>

#include <filesystem>

#include "programs/sudrel/front_end.h"
#include "support/installation/worker.h"
#include "support/paths.h"

namespace tarv::test {
namespace {

using testing::HasSubstr;
using testing::Not;
using Installation = SqlServerInstallation;

constexpr auto kOwnersOnly = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;

TEST_F(Installation, ANewFileOffersTheLocalServerAndTheDataSources) {
    const ProgramResult written = front.sudrel({"-x", front.file(), "shop"});
    ASSERT_EQ(written.status, 0) << written.output;
    EXPECT_EQ(front.text(), platform::read_file(source_path("tests/programs/sudrel/new_file.xml")).value_or("?"));
    EXPECT_EQ(std::filesystem::status(front.file()).permissions(), kOwnersOnly);

    ASSERT_EQ(front.sudrel({"-x", front.file()}).status, 0);
    EXPECT_EQ(front.value(FrontEnd::in_local("AUTHENTICATION_PARAMETER[@NAME='ttmorv.msql.grp']/@VALUE")), "");
}

// A data source's name longer than the list's entries is left out, and so is one that the driver manager cannot
// connect to; the next one is still listed.
TEST_F(Installation, TheServerListLeavesOutANameThatCannotBeConnectedTo) {
    const std::string longest(SQL_MAX_DSN_LENGTH, 'd'), too_long(128, 'x'), over(SQL_MAX_DSN_LENGTH + 1, 'y');
    for (const std::string& name : {too_long, longest, over, std::string("other")})
        environment.append("lib/odbc/odbc.ini", "[" + name + "]\nDriver = SQL Server\n");
    ASSERT_EQ(front.sudrel({"-x", front.file()}).status, 0);
    const std::string text = front.text();
    EXPECT_THAT(text, HasSubstr("VALUE=\"tarvdsn\""));
    EXPECT_THAT(text, HasSubstr("VALUE=\"" + longest + "\""));
    EXPECT_THAT(text, HasSubstr("VALUE=\"other\""));
    EXPECT_THAT(text, Not(HasSubstr("xxxx")));
    EXPECT_THAT(text, Not(HasSubstr("yyyy")));
}

TEST_F(Installation, MakesTheDatabaseItsAccountsAndTheDriversFilesAndUninstallRemovesThem) {
    const std::string password = "it's open; --] {n\xc3\xa4h}";
    front.prepare("shopdb", "clerk", password);
    front.queue({"DBADM_DATABASE_CHECK"});
    const ProgramResult checked = front.process();
    ASSERT_EQ(checked.status, 0) << checked.output;
    EXPECT_EQ(front.value("/RDBMS_INSTALLATION/@RDBMS"), "MSQL 15.0");
    EXPECT_EQ(front.value("/RDBMS_INSTALLATION/@DATABASE_EXISTS"), "FALSE");
    EXPECT_EQ(front.value(FrontEnd::in_local("CONFIGURATION_PARAMETER[@NAME='ttmorv.msql.tlogchk']/@ADVANCED")),
              "TRUE");
    EXPECT_EQ(front.value(FrontEnd::in_local("STORAGE_PARAMETER[@NAME='ttmorv.dba.data']/FILEINFO/@VALUE")),
              environment.path("db/data/shopdb.mdf"));
    EXPECT_EQ(front.value(FrontEnd::in_local("STORAGE_PARAMETER[@NAME='ttmorv.dba.log']/FILEINFO/@SIZE")), "400");
    EXPECT_EQ(environment.read("lib/defaults/db_resource.hollin"), "rds_full:100\n");

    front.queue({"DBADM_DATABASE_VALIDATE", "DBADM_DATABASE_ADD"});
    const ProgramResult added = front.process();
    ASSERT_EQ(added.status, 0) << added.output;
    EXPECT_EQ(front.value("/RDBMS_INSTALLATION/ACTION/@*"), "");
    EXPECT_EQ(front.value("/RDBMS_INSTALLATION/@TABLE_DEF"), "MSQL_SERVERHOST=.");
    EXPECT_EQ(front.value("/RDBMS_INSTALLATION/@STORAGE_FILE_NAME"), environment.path("lib/msql/msql_storage_param"));
    EXPECT_EQ(environment.read("lib/msql/msql_storage_param"), "*:*:T:\n*:*:I:\n");
    EXPECT_EQ(environment.read("lib/msql/msql_driver_param"), "*:*:T:group:0400:5\n*:*:I:group:0400:5\n");
    EXPECT_EQ(environment.read("lib/msql/msql_binarycolumns"),
              "ttadv304:*:layo\nttadv335:*:layo\nttadv364:*:layo\ntttxt010:*:text\n");
    const std::string users = environment.read("lib/msql/msql_users");
    EXPECT_THAT(users, testing::StartsWith("clerk:clerk:$2S$"));
    EXPECT_THAT(users, testing::EndsWith(":shopdb\n"));
    EXPECT_THAT(environment.read("lib/msql/msql_groups"), testing::StartsWith("shopdb:$2S$"));
    for (const char* file : {"lib/msql/msql_users", "lib/msql/msql_groups"}) {
        EXPECT_EQ(std::filesystem::status(environment.path(file)).permissions(),
                  kOwnersOnly | std::filesystem::perms::group_read)
            << file;
    }

    EXPECT_EQ(count("SELECT count(*) FROM pg_namespace WHERE nspname = 'shopdb.dbo' AND nspowner = 'shopdb'::regrole"),
              1);
    EXPECT_EQ(count("SELECT count(*) FROM pg_roles WHERE rolname = 'shopdbg' AND NOT rolcanlogin"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM pg_auth_members WHERE roleid = 'shopdbg'::regrole AND "
                    "member = 'clerk'::regrole"),
              1);
    EXPECT_EQ(count("SELECT has_schema_privilege('shopdbg', 'shopdb.dbo', 'CREATE')::int"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM msql.databases WHERE name = 'shopdb' AND recovery = 'FULL' AND "
                    "data_size = 1000 AND log_size = 400 AND NOT growth"),
              1);
    EXPECT_EQ(count("SELECT count(*) FROM msql.logins WHERE name = 'clerk' AND default_database = 'master'"), 1);

    // The runtime works there as the installation's user, whom the driver finds in the entry of its product user.
    environment.write("lib/msql/msql_users", "tarv" + users.substr(users.find(':')));
    environment.write("lib/tabledef6.2", "*:*:msql\n");
    const ProgramResult worked = store_and_read_a_row(environment);
    EXPECT_EQ(worked.output, "by the clerk\n") << worked.errors << environment.logs();
    EXPECT_EQ(count("SELECT count(*) FROM pg_tables WHERE schemaname = 'shopdb.dbo' AND tableowner = 'shopdb'"), 1);

    // A second ADD finds all that it would make.
    const int64_t before = made();
    front.queue({"DBADM_DATABASE_CHECK", "DBADM_DATABASE_ADD"});
    const ProgramResult again = front.process();
    ASSERT_EQ(again.status, 0) << again.output;
    EXPECT_EQ(front.value("/RDBMS_INSTALLATION/@DATABASE_EXISTS"), "TRUE");
    EXPECT_EQ(made(), before);
    EXPECT_EQ(count("SELECT count(*) FROM pg_tables WHERE schemaname = 'shopdb.dbo'"), 1);

    for (const std::string& said : {checked.output, added.output, again.output, front.text(), environment.logs(),
                                    environment.read("db/server.log"), environment.read("lib/msql/msql_users")}) {
        EXPECT_THAT(said, Not(HasSubstr(password))) << said;
        EXPECT_THAT(said, Not(HasSubstr("open&quot;"))) << said;
        EXPECT_THAT(said, Not(HasSubstr(kAdministratorPassword))) << said;
    }

    front.queue({"DBADM_DATABASE_UNINSTALL"});
    const ProgramResult removed = front.process();
    ASSERT_EQ(removed.status, 0) << removed.output;
    EXPECT_EQ(count("SELECT count(*) FROM pg_namespace WHERE nspname = 'shopdb.dbo'"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM pg_roles WHERE rolname IN ('shopdb', 'shopdbg')"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM pg_roles WHERE rolname = 'clerk'"), 1) << "the user's login stays";
    front.queue({"DBADM_DATABASE_UNINSTALL"});
    EXPECT_EQ(front.process().status, 0) << "nothing left to remove is no error";
    EXPECT_EQ(front.error_code(), "");
}

TEST_F(Installation, DropMakesTheDatabaseAfreshAndAnExistingOneKeepsItsFiles) {
    front.prepare("shopdb", "clerk", "pw");
    front.queue({"DBADM_DATABASE_CHECK"});
    ASSERT_EQ(front.process().status, 0);
    front.edit({"-u", "//CONFIGURATION_PARAMETER[@NAME='ttmorv.msql.autogrow']/@VALUE", "-v", "TRUE"});
    front.queue({"DBADM_DATABASE_ADD"});
    ASSERT_EQ(front.process().status, 0) << front.error_message();
    superuser().execute("CREATE TABLE \"shopdb.dbo\".t (k integer)");
    superuser().execute("ALTER TABLE \"shopdb.dbo\".t OWNER TO sa");
    superuser().execute("ALTER SCHEMA \"shopdb.dbo\" OWNER TO sa");

    // The owner is the group's login again, and the table stays.
    front.queue({"DBADM_DATABASE_ADD"});
    ASSERT_EQ(front.process().status, 0) << front.error_message();
    EXPECT_EQ(count("SELECT count(*) FROM pg_namespace WHERE nspname = 'shopdb.dbo' AND nspowner = 'shopdb'::regrole"),
              1);
    EXPECT_EQ(count("SELECT count(*) FROM pg_tables WHERE schemaname = 'shopdb.dbo'"), 1);
    EXPECT_EQ(count("SELECT growth::int FROM msql.databases WHERE name = 'shopdb'"), 1);

    front.edit({"-u", "/RDBMS_INSTALLATION/@DATABASE_EXISTS", "-v", "DROP"});
    front.queue({"DBADM_DATABASE_ADD"});
    ASSERT_EQ(front.process().status, 0) << front.error_message();
    EXPECT_EQ(count("SELECT count(*) FROM pg_tables WHERE schemaname = 'shopdb.dbo'"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM pg_roles WHERE rolname IN ('shopdb', 'shopdbg')"), 2);
}

TEST_F(Installation, TheLoadRecordsTheTruncationOnceAndPutsItBack) {
    front.prepare("shopdb", "clerk", "pw");
    front.queue({"DBADM_DATABASE_CHECK", "DBADM_DATABASE_ADD"});
    ASSERT_EQ(front.process().status, 0) << front.error_message();
    const auto model = [&] {
        return std::string(
            direct.execute("SELECT recovery FROM msql.databases WHERE name = 'shopdb'").value(0, 0).value_or(""));
    };
    ASSERT_EQ(model(), "FULL");
    front.queue({"DBADM_DATABASE_LOAD_START"});
    ASSERT_EQ(front.process().status, 0) << front.error_message();
    EXPECT_EQ(front.value("//PRIVATE_ATTRIBUTES/@TRUNCATELOGONCHECKPOINT"), "FALSE");
    EXPECT_EQ(model(), "SIMPLE");
    front.queue({"DBADM_DATABASE_LOAD_START"});
    ASSERT_EQ(front.process().status, 0) << front.error_message();
    EXPECT_EQ(front.value("//PRIVATE_ATTRIBUTES/@TRUNCATELOGONCHECKPOINT"), "FALSE") << "the first run's stays";
    front.queue({"DBADM_DATABASE_COMPLETE"});
    ASSERT_EQ(front.process().status, 0) << front.error_message();
    EXPECT_EQ(front.value("//PRIVATE_ATTRIBUTES/@TRUNCATELOGONCHECKPOINT"), "");
    EXPECT_EQ(model(), "FULL");
}

TEST_F(Installation, TheDriverStringNamesTheServersHost) {
    front.prepare("shopdb", "clerk", "pw");
    front.queue({"DBADM_DATABASE_CHECK"});
    ASSERT_EQ(front.process().status, 0);
    const std::pair<std::string, std::string> kHosts[] = {
        {".", "MSQL_SERVERHOST=."},
        {"(LOCAL)", "MSQL_SERVERHOST=."},
        {"host\\instance", "MSQL_SERVERHOST=host\\\\instance"},
        {"host", "MSQL_SERVERHOST=host"},
    };
    for (const auto& [server, driver_string] : kHosts) {
        front.set("CONNECT_PARAMETER", "ttmorv.msql.server", server);
        front.queue({"DBADM_DATABASE_VALIDATE"});
        ASSERT_EQ(front.process().status, 0) << server;
        EXPECT_EQ(front.value("/RDBMS_INSTALLATION/@TABLE_DEF"), driver_string) << server;
    }
    front.edit({"-d", FrontEnd::in_local("STORAGE_PARAMETER[@NAME='ttmorv.dba.log']/FILEINFO")});
    front.queue({"DBADM_DATABASE_VALIDATE"});
    EXPECT_EQ(front.process().status, 1);
    EXPECT_EQ(front.error_code(), "5014");
    EXPECT_EQ(front.error_message(), "log");
}

}  // namespace
}  // namespace tarv::test

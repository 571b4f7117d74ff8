/*
 * Runs drosk as an installation front end does: a test fills in an XML file, queues actions in it,
 * starts the program on it and reads the results from the same file. What really happened is then
 * checked on the database server, in the files of the environment and in the logs. CHECK comes
 * first, VALIDATE and ADD follow, and UNINSTALL removes what ADD made. Tests change values between
 * runs, so each run depends on what the one before left in the file.
 */
#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>

#include "programs/drosk/front_end.h"
#include "support/installation/worker.h"
#include "support/paths.h"
#include "support/postgres/direct_connection.h"

namespace tarv::test {
namespace {

using testing::HasSubstr;
using testing::Not;

// Each test gets its own environment, a direct connection to the server beside the program's, and
// a front end working in that environment.
struct Installation : testing::Test {
    // Some tests set this variable in the test process, from which drosk inherits it. Left in
    // place, it would change the server version that later tests see.
    ~Installation() override { ::unsetenv("TARV_DB2_SIGNATURE"); }

    // Makes the server log each statement, which the checks of server.log rely on. ALTER SYSTEM
    // only writes the setting; the reload puts it into effect.
    void SetUp() override {
        superuser().execute("ALTER SYSTEM SET log_statement = 'all'");
        superuser().execute("SELECT pg_reload_conf()");
    }

    Environment environment;
    DirectConnection direct;
    // Built from environment, so it has to be declared after it.
    FrontEnd front{environment};

    // For queries that give a single number: counts, but also page numbers and truth values cast
    // to int.
    int64_t count(const std::string& query) const { return direct.number(query); }
};

TEST_F(Installation, ANewFileDescribesBothOptionSetsWithTheirParametersAndHelpIds) {
    const ProgramResult written = front.drosk({"-x", front.file(), "environment"});
    ASSERT_EQ(written.status, 0) << written.output;
    // The whole text is compared. Should the expected file be unreadable, "?" takes its place, so
    // that an empty result cannot match it.
    EXPECT_EQ(front.text(), platform::read_file(source_path("tests/programs/drosk/new_file.xml")).value_or("?"));
    // Only the owner may read or write the file, since it also holds the passwords, if in
    // encrypted form.
    EXPECT_EQ(std::filesystem::status(front.file()).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(Installation, MakesTheDatabaseWithItsGrantsAndTheDriversFilesAndUninstallRemovesIt) {
    // The password holds an apostrophe and double quotes, so it has to be quoted correctly both in
    // SQL and in XML attributes.
    direct.make_account("clerk", "it's \"open\"");
    front.prepare("tardb", "clerk", "it's \"open\"");
    front.queue({"DBADM_DATABASE_CHECK"});
    const ProgramResult checked = front.drosk({"-C", front.file()});
    ASSERT_EQ(checked.status, 0) << checked.output;
    // CHECK writes its findings into the file; the values that follow it are the program's, not
    // the test's.
    EXPECT_EQ(front.value("/RDBMS_INSTALLATION/@DATABASE_EXISTS"), "FALSE");
    EXPECT_EQ(front.value("//PRIVATE_ATTRIBUTES/@version"), "09070");
    EXPECT_EQ(front.value(FrontEnd::in_local("CONFIGURATION_PARAMETER[@NAME='ttmorv.db2.buffpool']/@VALUE")), "10000");

    front.add_file("ttmorv.dba.logdir", environment.path("dblog/tardb"), 16);
    front.queue({"DBADM_DATABASE_VALIDATE", "DBADM_DATABASE_ADD"});
    const ProgramResult added = front.drosk({"-C", front.file()});
    ASSERT_EQ(added.status, 0) << added.output;
    // No attribute of an action is left once the run has succeeded, so the next queue() does not
    // repeat this work.
    EXPECT_EQ(front.value("/RDBMS_INSTALLATION/ACTION/@*"), "");
    EXPECT_EQ(front.value("/RDBMS_INSTALLATION/@TABLE_DEF"), "DB2INSTANCE=db2inst1");
    // The instance is a local one, so drosk itself makes the log directory.
    EXPECT_TRUE(std::filesystem::is_directory(environment.path("dblog/tardb")));

    // On the server a database is a schema of the same name owned by tarv, and its group is a role
    // that cannot log in.
    EXPECT_EQ(count("SELECT count(*) FROM pg_namespace WHERE nspname = 'tardb' AND nspowner = 'tarv'::regrole"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM pg_roles WHERE rolname = 'tardb' AND NOT rolcanlogin"), 1);
    EXPECT_EQ(
        count("SELECT count(*) FROM db2.configuration WHERE database = 'tardb' AND token = 92 AND value = '4096'"), 1);
    // The pool has the size that CHECK proposed above, as the test left it unchanged.
    EXPECT_EQ(count("SELECT pages FROM db2.bufferpools WHERE database = 'tardb'"), 10000);
    for (const char* privilege : {"'tardb', 'tardb', 'USAGE'", "'tardb', 'tardb', 'CREATE'"}) {
        EXPECT_EQ(count(std::string("SELECT has_schema_privilege(") + privilege + ")::int"), 1) << privilege;
    }
    // Default privileges apply to tables made later. In PostgreSQL's notation arwd stands for
    // insert, select, update and delete.
    EXPECT_EQ(count("SELECT count(*) FROM pg_default_acl WHERE defaclnamespace = 'tardb'::regnamespace AND "
                    "defaclacl::text LIKE '%clerk=arwd%'"),
              1);

    // The line holds the user twice, the encrypted password and the group. Only its ends are
    // compared, as the encrypted text is not known beforehand.
    const std::string users = environment.read("lib/db2/db2_users");
    EXPECT_THAT(users, testing::StartsWith("clerk:clerk:$2S$"));
    EXPECT_THAT(users, testing::EndsWith(":tardb\n"));
    EXPECT_THAT(environment.read("lib/db2/db2_groups"), testing::StartsWith("tardb:$2S$"));
    // No index space is named here, since no container for one was given; the test with containers
    // shows the longer form.
    EXPECT_EQ(environment.read("lib/db2/db2_storage_param"), "*:*:T: ARR_SIZE 5\n*:*:I:\n");
    EXPECT_EQ(environment.read("lib/db2/db2_driver_param"), "*:*:T:group:0401:05\n*:*:I::0401:05\n");
    EXPECT_EQ(environment.read("lib/defaults/db_resource.hollin"), "rds_full:100\n");
    // These two files hold encrypted passwords: the group may read them, other accounts may not.
    for (const char* file : {"lib/db2/db2_users", "lib/db2/db2_groups"}) {
        EXPECT_EQ(std::filesystem::status(environment.path(file)).permissions(),
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                      std::filesystem::perms::group_read)
            << file;
    }
    EXPECT_EQ(std::filesystem::status(front.file()).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_THAT(environment.read("db/server.log"), HasSubstr("GRANT USAGE ON SCHEMA \"tardb\" TO \"tardb\""));
    // The password must not show up in any of these places, though all statements are logged. Its
    // end is searched for because it has no apostrophe, which SQL would double; the second form is
    // how XML writes the same quote.
    for (const std::string& said :
         {added.output, front.text(), environment.logs(), environment.read("db/server.log")}) {
        EXPECT_THAT(said, Not(HasSubstr("open\""))) << said;
        EXPECT_THAT(said, Not(HasSubstr("open&quot;")));
    }

    // The runtime works there as the installation's user, whom the driver finds in the entry of its product user,
    // and who belongs to the database's group: PUBLIC, every account of the server, may not use the database.
    EXPECT_EQ(count("SELECT count(*) FROM pg_namespace n, aclexplode(n.nspacl) a WHERE n.nspname = 'tardb' AND "
                    "a.grantee = 0"),
              0);
    // Membership in the group's role brings its USAGE and CREATE on the schema, without which no
    // table could be made there.
    direct.execute("GRANT tardb TO clerk");
    // Replaces the first field only: "clerk:clerk:..." becomes "tarv:clerk:...", so the entry is
    // found for tarv while the database user stays clerk.
    environment.write("lib/db2/db2_users", "tarv" + users.substr(users.find(':')));
    const ProgramResult worked = store_and_read_a_row(environment);
    EXPECT_EQ(worked.output, "by the clerk\n") << worked.errors << environment.logs();
    // The owner of the table proves that the work was done as clerk and not as tarv.
    EXPECT_EQ(count("SELECT count(*) FROM pg_tables WHERE schemaname = 'tardb' AND tableowner = 'clerk'"), 1);

    // The front end checks again, and finds the database, to which a second ADD only grants what it has.
    front.queue({"DBADM_DATABASE_CHECK", "DBADM_DATABASE_ADD"});
    const ProgramResult again = front.drosk({"-C", front.file()});
    ASSERT_EQ(again.status, 0) << again.output;
    EXPECT_EQ(front.value("/RDBMS_INSTALLATION/@DATABASE_EXISTS"), "TRUE");
    // The size of the pool belongs to a database that now exists, so the file marks it as fixed.
    EXPECT_EQ(front.value(FrontEnd::in_local("CONFIGURATION_PARAMETER[@NAME='ttmorv.db2.buffpool']/@FIXEDVALUE")),
              "TRUE");
    // Still a single entry: the second ADD has not registered the database again.
    EXPECT_EQ(count("SELECT count(*) FROM db2.databases WHERE name = 'tardb'"), 1);

    front.queue({"DBADM_DATABASE_UNINSTALL"});
    const ProgramResult removed = front.drosk({"-C", front.file()});
    ASSERT_EQ(removed.status, 0) << removed.output;
    // Both traces have to go, the schema and the entry in the list of databases.
    EXPECT_EQ(count("SELECT count(*) FROM pg_namespace WHERE nspname = 'tardb'"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM db2.databases WHERE name = 'tardb'"), 0);
}

// The containers' paths stand in the statements as literals of DB2, however they are written.
TEST_F(Installation, ContainersManagedByTheDatabaseGiveAnIndexSpaceAndMixedOnesAreRefused) {
    direct.make_account("clerk", "x");
    front.prepare("tardb", "clerk", "x");
    front.queue({"DBADM_DATABASE_CHECK"});
    ASSERT_EQ(front.drosk({"-C", front.file()}).status, 0);
    // A size of 0 makes a container managed by the system (SMS), a positive one a container
    // managed by the database (DMS). One tablespace cannot have both, so these two clash. The
    // apostrophe in the path tests its quoting in the statements.
    front.add_file("ttmorv.dba.data", environment.path("data/it's"), 0);
    front.add_file("ttmorv.dba.data", environment.path("data/two"), 100);
    front.queue({"DBADM_DATABASE_VALIDATE"});
    const ProgramResult mixed = front.drosk({"-C", front.file()});
    EXPECT_EQ(mixed.status, 1);
    EXPECT_EQ(front.value("//DB_ERROR/@ERROR_MESSAGE"),
              "Cannot specify SMS and DMS containers for the same tablespace");
    // The mark is on the second container, the one that does not fit the first.
    EXPECT_EQ(front.value(FrontEnd::in_local("STORAGE_PARAMETER[@NAME='ttmorv.dba.data']/FILEINFO[2]/@VALID")),
              "FALSE");

    // With a size of its own the first container is now of the same kind as the second, and the
    // same file passes.
    front.edit({"-u", FrontEnd::in_local("STORAGE_PARAMETER[@NAME='ttmorv.dba.data']/FILEINFO[1]/@SIZE"), "-v", "200"});
    front.add_file("ttmorv.dba.index", environment.path("index/it's"), 50);
    front.queue({"DBADM_DATABASE_VALIDATE", "DBADM_DATABASE_ADD"});
    const ProgramResult added = front.drosk({"-C", front.file()});
    ASSERT_EQ(added.status, 0) << added.output;
    // The table entry now names both spaces, where the database without containers has only
    // ARR_SIZE.
    EXPECT_EQ(environment.read("lib/db2/db2_storage_param"),
              "*:*:T:T_SPACE USERSPACE1 I_SPACE IDXSPACE ARR_SIZE 5\n*:*:I:\n");
    // Sorted by name, so the index space comes in the first row and the data space in the second.
    const postgres::Rows spaces = direct.execute(
        "SELECT name || ' ' || managed || ' ' || containers FROM db2.tablespaces WHERE database = 'tardb' AND "
        "name IN ('USERSPACE1', 'IDXSPACE') ORDER BY name");
    ASSERT_EQ(spaces.size(), 2);
    // The sizes are stored multiplied by 128: 50 gives 6400, 200 gives 25600 and 100 gives 12800.
    // The containers of one space keep the order in which they were added.
    EXPECT_EQ(spaces.value(0, 0), "IDXSPACE D F 6400 " + environment.path("index/it's") + "\n");
    EXPECT_EQ(spaces.value(1, 0), "USERSPACE1 D F 25600 " + environment.path("data/it's") + "\nF 12800 " +
                                      environment.path("data/two") + "\n");
}

TEST_F(Installation, AUnicodeDatabaseNeedsATerritoryAndDropMakesItAnew) {
    direct.make_account("clerk", "x");
    front.prepare("tardb", "clerk", "x");
    // Set before CHECK, because CHECK decides by it which parameters the file offers.
    front.edit({"-u", "/RDBMS_INSTALLATION/@UNICODE_ENABLED", "-v", "TRUE"});
    front.queue({"DBADM_DATABASE_CHECK"});
    ASSERT_EQ(front.drosk({"-C", front.file()}).status, 0);
    // The code set is not open to choice for a Unicode database, so its parameter is gone; the
    // result below shows UTF-8.
    EXPECT_EQ(front.value("count(//CONFIGURATION_PARAMETER[@NAME='ttmorv.db2.codeset'])"), "0");
    EXPECT_EQ(front.value(FrontEnd::in_local("STORAGE_PARAMETER[@NAME='ttmorv.dba.data']/@DEFAULTSIZE")), "3000");

    // An empty territory stops VALIDATE, and the parameter at fault is marked beside the general
    // message.
    front.set("CONFIGURATION_PARAMETER", "ttmorv.db2.territor", "");
    front.queue({"DBADM_DATABASE_VALIDATE"});
    EXPECT_EQ(front.drosk({"-C", front.file()}).status, 1);
    EXPECT_EQ(front.value("//DB_ERROR/@ERROR_MESSAGE"), "The database territory need to be specified.");
    EXPECT_EQ(front.value(FrontEnd::in_local("CONFIGURATION_PARAMETER[@NAME='ttmorv.db2.territor']/@VALID")), "FALSE");

    front.set("CONFIGURATION_PARAMETER", "ttmorv.db2.territor", "de_DE");
    front.queue({"DBADM_DATABASE_VALIDATE", "DBADM_DATABASE_ADD"});
    ASSERT_EQ(front.drosk({"-C", front.file()}).status, 0);
    EXPECT_EQ(direct
                  .execute("SELECT codeset || ' ' || territory || ' ' || collating FROM db2.databases WHERE name = "
                           "'tardb'")
                  .value(0, 0),
              "UTF-8 de_DE UCA500R1_NX");

    // A table that only a real removal of the old schema can make disappear.
    direct.execute("CREATE TABLE tardb.left_behind (k integer)");
    // DROP in place of TRUE or FALSE asks ADD to remove the existing database before making it.
    // Afterwards the schema is there, but without the table.
    front.edit({"-u", "/RDBMS_INSTALLATION/@DATABASE_EXISTS", "-v", "DROP"});
    front.queue({"DBADM_DATABASE_ADD"});
    ASSERT_EQ(front.drosk({"-C", front.file()}).status, 0);
    EXPECT_EQ(count("SELECT count(*) FROM pg_tables WHERE schemaname = 'tardb'"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM pg_namespace WHERE nspname = 'tardb'"), 1);
}

TEST_F(Installation, ARemoteInstanceIsReachedThroughItsNodeAndLeavesTheLogDirectoriesToItsComputer) {
    front.prepare("tardb", "clerk", "x");
    // Option set 11 describes the remote instance; prepare() filled in set 10, the local one.
    const std::string remote = "//OPTION_SET[@ID='11']/";
    // Set 10 is switched off and set 11 switched on, so that one set is current. Set 11 has fields
    // of its own, so the values given for set 10 are repeated here and the node is added. The
    // passwords go in encrypted, as an edit writes its values unchanged.
    front.edit({"-u", "//OPTION_SET[@ID='10']/@CURRENT",
                "-v", "FALSE",
                "-u", remote + "@CURRENT",
                "-v", "TRUE",
                "-u", remote + "CONNECT_PARAMETER[@NAME='ttmorv.db2.grp']/@VALUE",
                "-v", "tardb",
                "-u", remote + "CONNECT_PARAMETER[@NAME='ttmorv.db2.db2insta']/@VALUE",
                "-v", "db2inst1",
                "-u", remote + "CONNECT_PARAMETER[@NAME='ttmorv.db2.db2node']/@VALUE",
                "-v", "farnode",
                "-u", remote + "AUTHENTICATION_PARAMETER[@NAME='ttmorv.db2.grp_user']/@PASSWORD",
                "-v", user_pwd_encrypt("owner's", kCryptS2).text,
                "-u", remote + "AUTHENTICATION_PARAMETER[@NAME='ttmorv.db2.cur_user']/@VALUE",
                "-v", "clerk",
                "-u", remote + "AUTHENTICATION_PARAMETER[@NAME='ttmorv.db2.cur_user']/@PASSWORD",
                "-v", user_pwd_encrypt("x", kCryptS2).text});
    front.queue({"DBADM_DATABASE_CHECK"});
    const ProgramResult checked = front.drosk({"-C", front.file()});
    ASSERT_EQ(checked.status, 0) << checked.output;
    // The sort heap threshold is a setting of the instance and is offered in neither set, while
    // the buffer pool belongs to the database and stays.
    EXPECT_EQ(front.value("count(//CONFIGURATION_PARAMETER[@NAME='ttmorv.db2.sheapthr'])"), "0");
    EXPECT_EQ(front.value("count(" + remote + "CONFIGURATION_PARAMETER[@NAME='ttmorv.db2.buffpool'])"), "1");
    // Adds a FILEINFO with two attributes. $prev is the node inserted last: first the element,
    // then its VALUE attribute, so the second attribute has to go through the parent, $prev/.. .
    front.edit({"-s", remote + "STORAGE_PARAMETER[@NAME='ttmorv.dba.logdir']",
                "-t", "elem",
                "-n", "FILEINFO",
                "-v", "",
                "-i", "$prev",
                "-t", "attr",
                "-n", "VALUE",
                "-v", environment.path("far/log"),
                "-i", "$prev/..",
                "-t", "attr",
                "-n", "SIZE",
                "-v", "16"});
    front.queue({"DBADM_DATABASE_VALIDATE"});
    const ProgramResult validated = front.drosk({"-C", front.file()});
    ASSERT_EQ(validated.status, 0) << validated.output;
    // VALIDATE succeeds without making the directory, as its path is meant for the computer of the
    // instance.
    EXPECT_FALSE(std::filesystem::exists(environment.path("far/log")));
}

}  // namespace
}  // namespace tarv::test

namespace tarv::test {
namespace {

// An existing database shows its configuration as DB2 holds it: an application heap is unsigned, up to 60000 pages.
TEST_F(Installation, AnExistingDatabaseShowsItsApplicationHeapAsDb2HoldsIt) {
    direct.make_account("clerk", "x");
    front.prepare("tardb", "clerk", "x");
    front.queue({"DBADM_DATABASE_CHECK"});
    ASSERT_EQ(front.drosk({"-C", front.file()}).status, 0);
    // Above 32767, the limit of a signed 16-bit number: read as signed, 40000 would come back as
    // -25536.
    front.set("CONFIGURATION_PARAMETER", "ttmorv.db2.applheap", "40000");
    // The last CHECK runs in the same call, after ADD, and so reads the value back from the
    // database just made.
    front.queue({"DBADM_DATABASE_VALIDATE", "DBADM_DATABASE_ADD", "DBADM_DATABASE_CHECK"});
    const ProgramResult result = front.drosk({"-C", front.file()});
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(count("SELECT count(*) FROM db2.configuration WHERE database = 'tardb' AND token = 51 AND value = "
                    "'40000'"),
              1);
    const std::string heap = FrontEnd::in_local("CONFIGURATION_PARAMETER[@NAME='ttmorv.db2.applheap']");
    // CURRENTVALUE is what the database holds, VALUE what the installer is shown; for an existing
    // database they agree and the parameter is fixed.
    EXPECT_EQ(front.value(heap + "/@CURRENTVALUE"), "40000");
    EXPECT_EQ(front.value(heap + "/@VALUE"), "40000");
    EXPECT_EQ(front.value(heap + "/@FIXEDVALUE"), "TRUE");
    EXPECT_EQ(front.value(FrontEnd::in_local("CONFIGURATION_PARAMETER[@NAME='ttmorv.db2.extsize']/@FIXEDVALUE")),
              "TRUE");
    // The instance's settings stay the installer's to change.
    for (const char* instance : {"ttmorv.db2.sheapthr", "ttmorv.db2.intrapar"}) {
        EXPECT_EQ(front.value(
                      FrontEnd::in_local("CONFIGURATION_PARAMETER[@NAME='" + std::string(instance) + "']/@FIXEDVALUE")),
                  "FALSE")
            << instance;
    }
}

}  // namespace
}  // namespace tarv::test

namespace tarv::test {
namespace {

// A server before 9.7 knows no DATAACCESS: the group gets its two authorities and the user no grant of its own.
TEST_F(Installation, AServerBefore97GrantsTheGroupAloneWithoutDataAccess) {
    ::setenv("TARV_DB2_SIGNATURE", "SQL09050", 1);
    // The older signature is already set here, so all three actions below see the same server
    // version.
    direct.make_account("clerk", "x");
    front.prepare("tardb", "clerk", "x");
    front.queue({"DBADM_DATABASE_CHECK", "DBADM_DATABASE_VALIDATE", "DBADM_DATABASE_ADD"});
    const ProgramResult added = front.drosk({"-C", front.file()});
    ASSERT_EQ(added.status, 0) << added.output;
    // The version is the signature without its letters: SQL09050 gives 09050.
    EXPECT_EQ(front.value("//PRIVATE_ATTRIBUTES/@version"), "09050");
    // The program prints its statements, so the output shows which authorities were asked for.
    EXPECT_THAT(added.output, HasSubstr("stmt=GRANT CONNECT,CREATETAB ON DATABASE TO GROUP tardb\n"));
    EXPECT_THAT(added.output, Not(HasSubstr("DATAACCESS")));
    EXPECT_EQ(count("SELECT has_schema_privilege('tardb', 'tardb', 'CREATE')::int"), 1);
    // The counterpart of the arwd entry that a 9.7 server gets: clerk must not appear in the
    // default privileges at all.
    EXPECT_EQ(count("SELECT count(*) FROM pg_default_acl WHERE defaclnamespace = 'tardb'::regnamespace AND "
                    "defaclacl::text LIKE '%clerk=%'"),
              0);
}

// The local instance's log directory is made before anything is created, and one that cannot be made is marked.
TEST_F(Installation, ALocalLogDirectoryThatCannotBeMadeIsMarked) {
    front.prepare("tardb", "clerk", "x");
    front.queue({"DBADM_DATABASE_CHECK"});
    ASSERT_EQ(front.drosk({"-C", front.file()}).status, 0);
    // A plain file in the middle of the path makes the creation fail with ENOTDIR, number 20,
    // whatever rights the test's account has.
    environment.write("plain", "a file\n");
    const std::string beneath = environment.path("plain/log");
    front.add_file("ttmorv.dba.logdir", beneath, 16);
    front.queue({"DBADM_DATABASE_VALIDATE", "DBADM_DATABASE_ADD"});
    const ProgramResult result = front.drosk({"-C", front.file()});
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_EQ(front.value("//DB_ERROR/@ERROR_CODE"), "1");
    EXPECT_EQ(front.value("//DB_ERROR/@ERROR_MESSAGE"),
              "Error in creating log directory '" + beneath + "', errno 20 (Not a directory)");
    EXPECT_EQ(front.value(FrontEnd::in_local("STORAGE_PARAMETER[@NAME='ttmorv.dba.logdir']/FILEINFO/@VALID")), "FALSE");
    // Two actions were queued and one is still in the file after the failure.
    EXPECT_EQ(front.value("count(/RDBMS_INSTALLATION/ACTION)"), "1");
    // The failure comes before the database is registered, so nothing has to be undone.
    EXPECT_EQ(count("SELECT count(*) FROM db2.databases WHERE name = 'tardb'"), 0);
}

}  // namespace
}  // namespace tarv::test

namespace tarv::test {
namespace {

// Unicode from 9.0.5.1 on is judged by the collation's name, of which two forms are taken, and before by its type.
TEST_F(Installation, AnExistingUnicodeDatabaseIsJudgedByItsCollationsNameOrByItsType) {
    direct.make_account("clerk", "x");
    front.prepare("tardb", "clerk", "x");
    front.edit({"-u", "/RDBMS_INSTALLATION/@UNICODE_ENABLED", "-v", "TRUE"});
    front.set("CONFIGURATION_PARAMETER", "ttmorv.db2.territor", "en_US");
    // The database is made under the default signature. The cases below only judge it again and do
    // not rebuild it.
    front.queue({"DBADM_DATABASE_CHECK", "DBADM_DATABASE_VALIDATE", "DBADM_DATABASE_ADD"});
    ASSERT_EQ(front.drosk({"-C", front.file()}).status, 0);
    // Changed directly in the server's list, since ADD would choose a collation that passes by
    // itself.
    direct.execute("UPDATE db2.databases SET collating = 'UCA500R1_LROOT_AN_CX_EX_FX_HX_NX_S3' WHERE name = 'tardb'");
    const struct {
        // What the server claims to be; it decides which of the two tests applies.
        const char* signature;
        // The collation's type, which matters only to the older server.
        int type;
        // The exit status expected of drosk.
        int status;
    } cases[] = {{"SQL09070", 0, 0}, {"SQL09050", 0, 1}, {"SQL09050", 32769, 0}};
    // The name stays the same throughout. On 9.7 it is enough, even with type 0; on 9.5 the same
    // name with type 0 is refused, and with type 32769 it is taken.
    for (const auto& [signature, type, status] : cases) {
        SCOPED_TRACE(std::string(signature) + " " + std::to_string(type));
        ::setenv("TARV_DB2_SIGNATURE", signature, 1);
        direct.execute("UPDATE db2.databases SET collating_type = " + std::to_string(type) + " WHERE name = 'tardb'");
        // Without ADD, so a case leaves the database as it is for the next one.
        front.queue({"DBADM_DATABASE_CHECK", "DBADM_DATABASE_VALIDATE"});
        const ProgramResult result = front.drosk({"-C", front.file()});
        EXPECT_EQ(result.status, status) << result.output;
        if (status != 0) {
            EXPECT_EQ(front.value("//DB_ERROR/@ERROR_MESSAGE"),
                      "Error: Collating sequence (UCA500R1_LROOT_AN_CX_EX_FX_HX_NX_S3) of existing database differs "
                      "from required collation (UCA400_NO).");
        }
    }
}

}  // namespace
}  // namespace tarv::test

namespace tarv::test {
namespace {

// The database's path comes back from the directory whole: on this system it is a path, not a drive of two letters.
TEST_F(Installation, AnExistingDatabaseShowsItsWholePath) {
    direct.make_account("clerk", "x");
    front.prepare("tardb", "clerk", "x");
    front.queue({"DBADM_DATABASE_CHECK"});
    ASSERT_EQ(front.drosk({"-C", front.file()}).status, 0);
    // Longer than two letters, so a path cut down to a drive would show up in both comparisons
    // below.
    const std::string home = environment.path("databases/home");
    front.set("CONFIGURATION_PARAMETER", "ttmorv.db2.dbpath", home);
    // ADD stores the path and the CHECK after it reads it back in the same run.
    front.queue({"DBADM_DATABASE_VALIDATE", "DBADM_DATABASE_ADD", "DBADM_DATABASE_CHECK"});
    const ProgramResult result = front.drosk({"-C", front.file()});
    ASSERT_EQ(result.status, 0) << result.output;
    // Looks at the stored path first: if this holds and the next comparison fails, the fault lies
    // in the reading back.
    EXPECT_EQ(count("SELECT count(*) FROM db2.databases WHERE name = 'tardb' AND path = '" + home + "'"), 1);
    EXPECT_EQ(front.value(FrontEnd::in_local("CONFIGURATION_PARAMETER[@NAME='ttmorv.db2.dbpath']/@CURRENTVALUE")),
              home);
}

}  // namespace
}  // namespace tarv::test

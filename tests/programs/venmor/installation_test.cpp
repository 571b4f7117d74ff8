/*
 * Takes one installation through its whole life: check, add, use, add again, uninstall, uninstall
 * again. Steps are queued in the front end's file, a run of the program carries them out, and the
 * results are read back from that file, from the environment's files and from the database's
 * catalogs. The stages share one environment and build on each other, so their order matters: the
 * add needs the storage files entered after the check, and the second uninstall needs the group to
 * be gone already.
 */
#include <gmock/gmock.h>

#include <filesystem>

#include "programs/venmor/front_end.h"
#include "support/installation/worker.h"
#include "support/paths.h"

namespace tarv::test {
namespace {

using testing::HasSubstr;
using testing::Not;
using Installation = OracleInstallation;

// The status of the check and of both adds is asserted fatally, because what follows reads what
// those runs have made.
TEST_F(Installation, MakesTheAccountsTablespacesAndTheDriversFilesAndUninstallRemovesThem) {
    // The quote, the semicolon and "--" would end or cut short an SQL literal that is not escaped.
    // The two escapes are the UTF-8 bytes of one letter, and the "h" after them is no hex digit,
    // so it does not join the second.
    const std::string password = "it's open; -- n\xc3\xa4h";
    front.prepare(home, "shop", "clerk", password);
    // This first run only looks: it fills in the choices and finds that the database does not
    // exist yet.
    front.queue({"DBADM_DATABASE_CHECK", "DBADM_DATABASE_VALIDATE_CONF"});
    const ProgramResult checked = front.process();
    ASSERT_EQ(checked.status, 0) << checked.output;
    EXPECT_EQ(front.value("//PRIVATE_ATTRIBUTES/@ConnectChkDone"), "TRUE");
    EXPECT_EQ(front.value("/RDBMS_INSTALLATION/@DATABASE_EXISTS"), "FALSE");
    // The choices come as one value, separated by line breaks.
    EXPECT_EQ(front.value(FrontEnd::in_local("CONFIGURATION_PARAMETER[@NAME='ttmorv.ora.tsp_tbl']/DROPDOWN/@VALUE")),
              "SYSTEM\nUSERS");
    EXPECT_EQ(front.value(FrontEnd::in_local("CONFIGURATION_PARAMETER[@NAME='ttmorv.ora.tsp_temp']/@VALUE")), "TEMP");
    EXPECT_EQ(front.value(FrontEnd::in_local("STORAGE_PARAMETER[@NAME='ttmorv.dba.system']/FILEINFO/@VALUE")),
              environment.path("db/oradata/system01.dbf"));
    // Sizes are in megabytes, as the byte count of an added file shows further down.
    EXPECT_EQ(front.value(FrontEnd::in_local("STORAGE_PARAMETER[@NAME='ttmorv.dba.system']/FILEINFO/@SIZE")), "800");
    EXPECT_EQ(front.value(FrontEnd::in_local("STORAGE_PARAMETER[@NAME='ttmorv.dba.system']/FILEINFO/@PROTECTED")),
              "TRUE");

    // The quote in the file name tests the escaping of paths as the password tests that of
    // literals.
    front.add_file("ttmorv.dba.data", environment.path("oradata/dat'01.dbf"), 1024, "101");
    front.add_file("ttmorv.dba.data", environment.path("oradata/dat02.dbf"), 1024, "101");
    front.add_file("ttmorv.dba.index", environment.path("oradata/idx01.dbf"), 1024, "101");
    front.queue({"DBADM_DATABASE_VALIDATE", "DBADM_DATABASE_ADD"});
    const ProgramResult added = front.process();
    ASSERT_EQ(added.status, 0) << added.output;
    EXPECT_EQ(front.value("/RDBMS_INSTALLATION/@TABLE_DEF"), "ORACLE_SID=oracle");
    EXPECT_EQ(front.value("/RDBMS_INSTALLATION/@STORAGE_FILE_NAME"), environment.path("lib/ora/ora_storage_param"));
    const std::string resources = environment.read("lib/defaults/db_resource");
    // The lines of the environment that the run does not set stay: the database's language was there already.
    for (const std::string& line : std::vector<std::string>{
             "db2_cli_library:db2cli\n", "dbsinit:0\n", "nls_lang:AMERICAN_AMERICA.AL32UTF8\n", "nls_sort:binary\n",
             "oracle_home:" + home + "\n", "ora_temporary_tablespace:TEMP\n", "ora_default_tablespace:datspace\n",
             "ora_use_varchar:0\n", "ora_max_array_fetch:5\n", "ora_max_array_insert:5\n"}) {
        EXPECT_THAT(resources, HasSubstr(line)) << resources;
    }
    EXPECT_THAT(resources, Not(HasSubstr("ora_init:"))) << "the default choices need none";
    EXPECT_THAT(resources, Not(HasSubstr("nls_lang:american")));
    EXPECT_EQ(environment.read("lib/ora/ora_storage_param"),
              "*:*:T:TABLESPACE datspace PCTFREE 5 INITRANS 3\n*:*:I:TABLESPACE idxspace PCTFREE 5 INITRANS 3\n");
    EXPECT_EQ(environment.read("lib/ora/ora_driver_param"), "*:*:T:group:014:0:\n*:*:I:group:014:0:\n");
    // The password follows the name in encoded form, so only the beginning can be compared.
    EXPECT_THAT(environment.read("lib/ora/ora_groups"), testing::StartsWith("shop:$2S$"));
    // Kept for later, when the first field is replaced: "clerk:clerk:...:shop" becomes
    // "tarv:clerk:...:shop", and the database user stays clerk.
    const std::string users = environment.read("lib/ora/ora_users");
    EXPECT_THAT(users, testing::StartsWith("clerk:clerk:$2S$"));
    EXPECT_THAT(users, testing::EndsWith(":shop\n"));

    // The catalog has the names in capitals, while the driver's files have them in small letters.
    EXPECT_EQ(count("SELECT count(*) FROM oracle.tablespace_rows WHERE tablespace_name IN ('DATSPACE', 'IDXSPACE')"),
              2);
    EXPECT_EQ(count("SELECT count(*) FROM oracle.file_rows WHERE tablespace_name = 'DATSPACE'"), 2);
    // The doubled quote is SQL for the single one in the name. 1024 megabytes are 1073741824
    // bytes, and dividing by 1048576 gives 1024 again.
    EXPECT_EQ(count("SELECT bytes / 1048576 FROM oracle.file_rows WHERE file_name = '" +
                    environment.path("oradata/dat''01.dbf") + "'"),
              1024);
    EXPECT_EQ(count("SELECT count(*) FROM pg_roles WHERE rolname IN ('shop', 'clerk') AND rolcanlogin"), 2);
    // The third role cannot log in; it only joins the group's account and the user, as the next
    // query shows.
    EXPECT_EQ(count("SELECT count(*) FROM pg_roles WHERE rolname = 'r_shop' AND NOT rolcanlogin"), 1);
    // The cast to regrole raises an error for a role that does not exist, so this query relies on
    // all three being there.
    EXPECT_EQ(count("SELECT count(*) FROM pg_auth_members WHERE roleid = 'r_shop'::regrole AND "
                    "member IN ('shop'::regrole, 'clerk'::regrole)"),
              2);
    EXPECT_EQ(count("SELECT count(*) FROM pg_namespace WHERE nspname IN ('shop', 'clerk')"), 2);
    EXPECT_EQ(count("SELECT count(*) FROM oracle.user_rows WHERE username IN ('shop', 'clerk') AND "
                    "default_tablespace = 'DATSPACE' AND temporary_tablespace = 'TEMP'"),
              2);

    // The runtime works there as the installation's user, whom the driver finds in the entry of its product user.
    environment.write("lib/ora/ora_users", "tarv" + users.substr(users.find(':')));
    environment.write("lib/tabledef6.2", "*:*:oracle\n");
    const ProgramResult worked = store_and_read_a_row(environment);
    EXPECT_EQ(worked.output, "by the clerk\n") << worked.errors << environment.logs();
    // The table belongs to the group's account and lies in its schema, although the user's entry
    // was the one used.
    EXPECT_EQ(count("SELECT count(*) FROM pg_tables WHERE schemaname = 'shop' AND tableowner = 'shop'"), 1);

    // A second ADD finds what it would make.
    const int64_t roles = count("SELECT count(*) FROM pg_roles");
    front.queue({"DBADM_DATABASE_ADD"});
    const ProgramResult again = front.process();
    ASSERT_EQ(again.status, 0) << again.output;
    EXPECT_EQ(count("SELECT count(*) FROM pg_roles"), roles);
    // The total covers files of other tablespaces too, so a file added twice would show here.
    EXPECT_EQ(count("SELECT count(*) FROM oracle.file_rows"), 7);

    // The server's log belongs in this list because the fixture has all statements logged.
    for (const std::string& said : {checked.output, added.output, again.output, front.text(), environment.logs(),
                                    environment.read("db/server.log")}) {
        EXPECT_THAT(said, Not(HasSubstr(password))) << said;
        EXPECT_THAT(said, Not(HasSubstr(kDbaPassword))) << said;
        EXPECT_THAT(said, Not(HasSubstr("owner's"))) << said;
    }

    front.queue({"DBADM_DATABASE_UNINSTALL"});
    const ProgramResult removed = front.process();
    ASSERT_EQ(removed.status, 0) << removed.output;
    EXPECT_EQ(count("SELECT count(*) FROM pg_roles WHERE rolname IN ('shop', 'r_shop')"), 0);
    // The table stored above lay in this schema, so it has gone with it.
    EXPECT_EQ(count("SELECT count(*) FROM pg_namespace WHERE nspname = 'shop'"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM pg_roles WHERE rolname = 'clerk'"), 1) << "the user stays";
    front.queue({"DBADM_DATABASE_UNINSTALL"});
    EXPECT_EQ(front.process().status, 0) << "a group that is not there is no failure";
}

}  // namespace
}  // namespace tarv::test

#include <gmock/gmock.h>

#include <filesystem>

#include "env/users/password.h"
#include "platform/file.h"
#include "support/environment.h"
#include "support/postgres/direct_connection.h"

namespace tarv::test {
namespace {

using testing::HasSubstr;
using testing::Not;

/// The installation front end: it edits the file with xmlstarlet, as the installer's answers come.
class FrontEnd {
public:
    explicit FrontEnd(const Environment& environment)
        : environment_(environment), file_(environment.path("dbadm.xml")) {}

    ProgramResult drosk(std::vector<std::string> arguments) const { return environment_.run("drosk", arguments); }
    const std::string& file() const { return file_; }
    std::string text() const { return platform::read_file(file_).value_or(""); }

    /// xmlstarlet ed's operations, applied in place.
    void edit(std::vector<std::string> operations) const {
        operations.insert(operations.begin(), {"ed", "-L"});
        operations.push_back(file_);
        const ProgramResult result = run_program({.program = "xmlstarlet", .arguments = operations});
        ASSERT_EQ(result.status, 0) << result.errors;
    }
    std::string value(const std::string& path) const {
        return run_program({.program = "xmlstarlet", .arguments = {"sel", "-t", "-v", path, file_}}).output;
    }

    static std::string in_local(const std::string& path) { return "//OPTION_SET[@ID='10']/" + path; }
    void set(const std::string& kind, const std::string& name, const std::string& value) const {
        edit({"-u", in_local(kind + "[@NAME='" + name + "']/@VALUE"), "-v", value});
    }
    void set_password(const std::string& name, const std::string& password) const {
        edit({"-u", in_local("AUTHENTICATION_PARAMETER[@NAME='" + name + "']/@PASSWORD"), "-v",
              user_pwd_encrypt(password, kCryptS2).text});
    }
    void add_file(const std::string& name, const std::string& path, int size) const {
        edit({"-s", in_local("STORAGE_PARAMETER[@NAME='" + name + "']"),
              "-t", "elem",
              "-n", "FILEINFO",
              "-v", "",
              "-i", "$prev",
              "-t", "attr",
              "-n", "VALID",
              "-v", "TRUE",
              "-i", "$prev/..",
              "-t", "attr",
              "-n", "VALUE",
              "-v", path});
        edit({"-s", in_local("STORAGE_PARAMETER[@NAME='" + name + "']/FILEINFO[last()]"), "-t", "attr", "-n", "SIZE",
              "-v", std::to_string(size)});
    }
    void queue(std::initializer_list<std::string> actions) const {
        for (const std::string& action : actions)
            edit({"-s", "/RDBMS_INSTALLATION/ACTION", "-t", "attr", "-n", action, "-v", ""});
    }

    /// A new file, filled in for the local instance: database `group`, run as `user` with `password`.
    void prepare(const std::string& group, const std::string& user, const std::string& password) const {
        ASSERT_EQ(drosk({"-x", file_}).status, 0);
        edit({"-u", "/RDBMS_INSTALLATION/@QRV", "-v", environment_.path(""), "-u", "//OPTION_SET[@ID='10']/@CURRENT",
              "-v", "TRUE"});
        set("CONNECT_PARAMETER", "ttmorv.db2.grp", group);
        set("CONNECT_PARAMETER", "ttmorv.db2.db2insta", "db2inst1");
        set("AUTHENTICATION_PARAMETER", "ttmorv.db2.cur_user", user);
        set_password("ttmorv.db2.cur_user", password);
        set_password("ttmorv.db2.grp_user", "owner's");
    }

private:
    const Environment& environment_;
    std::string file_;
};

struct Installation : testing::Test {
    Environment environment;
    DirectConnection direct;
    FrontEnd front{environment};

    int64_t count(const std::string& query) const { return direct.number(query); }
};

TEST_F(Installation, MakesTheDatabaseWithItsGrantsAndTheDriversFilesAndUninstallRemovesIt) {
    direct.make_account("clerk", "it's \"open\"");
    front.prepare("tardb", "clerk", "it's \"open\"");
    front.queue({"DBADM_DATABASE_CHECK"});
    const ProgramResult checked = front.drosk({"-C", front.file()});
    ASSERT_EQ(checked.status, 0) << checked.output;
    EXPECT_EQ(front.value("/RDBMS_INSTALLATION/@DATABASE_EXISTS"), "FALSE");
    EXPECT_EQ(front.value("//PRIVATE_ATTRIBUTES/@version"), "09070");
    EXPECT_EQ(front.value(FrontEnd::in_local("CONFIGURATION_PARAMETER[@NAME='ttmorv.db2.buffpool']/@VALUE")), "10000");

    front.add_file("ttmorv.dba.logdir", environment.path("dblog/tardb"), 16);
    front.queue({"DBADM_DATABASE_VALIDATE", "DBADM_DATABASE_ADD"});
    const ProgramResult added = front.drosk({"-C", front.file()});
    ASSERT_EQ(added.status, 0) << added.output;
    EXPECT_EQ(front.value("/RDBMS_INSTALLATION/ACTION/@*"), "");
    EXPECT_EQ(front.value("/RDBMS_INSTALLATION/@TABLE_DEF"), "DB2INSTANCE=db2inst1");
    EXPECT_TRUE(std::filesystem::is_directory(environment.path("dblog/tardb")));

    EXPECT_EQ(count("SELECT count(*) FROM pg_namespace WHERE nspname = 'tardb' AND nspowner = 'tarv'::regrole"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM pg_roles WHERE rolname = 'tardb' AND NOT rolcanlogin"), 1);
    EXPECT_EQ(
        count("SELECT count(*) FROM db2.configuration WHERE database = 'tardb' AND token = 92 AND value = '4096'"), 1);
    EXPECT_EQ(count("SELECT pages FROM db2.bufferpools WHERE database = 'tardb'"), 10000);
    for (const char* privilege : {"'tardb', 'tardb', 'USAGE'", "'tardb', 'tardb', 'CREATE'"}) {
        EXPECT_EQ(count(std::string("SELECT has_schema_privilege(") + privilege + ")::int"), 1) << privilege;
    }
    EXPECT_EQ(count("SELECT count(*) FROM pg_default_acl WHERE defaclnamespace = 'tardb'::regnamespace AND "
                    "defaclacl::text LIKE '%clerk=arwd%'"),
              1);

    const std::string users = environment.read("lib/db2/db2_users");
    EXPECT_THAT(users, testing::StartsWith("clerk:clerk:$2S$"));
    EXPECT_THAT(users, testing::EndsWith(":tardb\n"));
    EXPECT_THAT(environment.read("lib/db2/db2_groups"), testing::StartsWith("tardb:$2S$"));
    EXPECT_EQ(environment.read("lib/db2/db2_storage_param"), "*:*:T: ARR_SIZE 5\n*:*:I:\n");
    EXPECT_EQ(environment.read("lib/db2/db2_driver_param"), "*:*:T:group:0401:05\n*:*:I::0401:05\n");
    EXPECT_EQ(environment.read("lib/defaults/db_resource.hollin"), "rds_full:100\n");
    for (const char* file : {"lib/db2/db2_users", "lib/db2/db2_groups"}) {
        EXPECT_EQ(std::filesystem::status(environment.path(file)).permissions(),
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                      std::filesystem::perms::group_read)
            << file;
    }
    EXPECT_EQ(std::filesystem::status(front.file()).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    for (const std::string& said : {added.output, front.text(), environment.logs()}) {
        EXPECT_THAT(said, Not(HasSubstr("open\""))) << said;
    }

    // The front end checks again, and finds the database, to which a second ADD only grants what it has.
    front.queue({"DBADM_DATABASE_CHECK", "DBADM_DATABASE_ADD"});
    const ProgramResult again = front.drosk({"-C", front.file()});
    ASSERT_EQ(again.status, 0) << again.output;
    EXPECT_EQ(front.value("/RDBMS_INSTALLATION/@DATABASE_EXISTS"), "TRUE");
    EXPECT_EQ(front.value(FrontEnd::in_local("CONFIGURATION_PARAMETER[@NAME='ttmorv.db2.buffpool']/@FIXEDVALUE")),
              "TRUE");
    EXPECT_EQ(count("SELECT count(*) FROM db2.databases WHERE name = 'tardb'"), 1);

    front.queue({"DBADM_DATABASE_UNINSTALL"});
    const ProgramResult removed = front.drosk({"-C", front.file()});
    ASSERT_EQ(removed.status, 0) << removed.output;
    EXPECT_EQ(count("SELECT count(*) FROM pg_namespace WHERE nspname = 'tardb'"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM db2.databases WHERE name = 'tardb'"), 0);
}

}  // namespace
}  // namespace tarv::test

/*
 * Tests how the driver looks up users, groups and table parameters in its text files, and how it
 * edits such a file. Each lookup test writes small files below lib, where the fixture has pointed
 * the server properties, and checks the result, dbs_errno or the log. An edit runs in a fixed
 * order: qdb_info_check_write begins it, qdb_info_open_read makes each change on a copy, and then
 * qdb_info_unlink drops the copy or qdb_info_chmod puts it in the file's place.
 */
#include "driver/common/info_files.h"

#include <gmock/gmock.h>

#include <filesystem>

#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/common/parameter_files.h"
#include "driver/common/resources.h"
#include "driver/common/server_property.h"
#include "driver/common/user_files.h"
#include "env/log/log.h"
#include "env/users/password.h"
#include "platform/file.h"
#include "support/environment.h"

namespace tarv::driver {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using testing::Optional;

class InfoFiles : public testing::Test {
protected:
    // The five names differ, so a test that writes only some of the files also shows which of them
    // a call reads.
    InfoFiles() {
        log_start_program("driver");
        dbs_server_property& properties = dbs_properties();
        properties.users_file = "lib/users";
        properties.groups_file = "lib/groups";
        properties.old_params_file = "lib/old";
        properties.driver_params_file = "lib/driver";
        properties.storage_params_file = "lib/storage";
    }

    // Unwraps the result unchecked, so it may only be given passwords that can be enciphered.
    static std::string enciphered(std::string_view password) { return *user_pwd_encode_plain(password); }

    test::Environment environment;
};

TEST_F(InfoFiles, TheFirstMatchingLineGivesTheIndexOptions) {
    // The fourth entry goes on after a backslash and a CR LF line end, so its 200 is only found if
    // the two lines are joined.
    environment.write("lib/driver",
                      "# comment\n"
                      "{other}*:*:*:x:7\n"
                      "{other,tarv}tcc:*:*:x:6\n"
                      " tccom001,tdsls:100,\\\r\n200:I2:x:1000\r\n"
                      "tc:\t:T:x:400:ignored\n"
                      "bad:*:*:x:9\n"
                      "ba:*:*:x:9\n");
    const int indexes[] = {1, 2};
    // The first element is for the table itself, the others for the indexes asked for. The I2 line
    // comes first and gives 01000 to index 2 alone; the T line gives 0400 to the rest. The line
    // for tcc, with its 6, applies to neither: tc and tdsls match the start of a table name here,
    // tcc does not.
    EXPECT_THAT(qdb_table_params("Tccom001", 200, indexes), Optional(ElementsAre(0400, 0400, 01000)));
    EXPECT_THAT(qdb_table_params("tccom001", 300, indexes), Optional(ElementsAre(0400, 0400, 0400)));
    // No later line fits tdsls400, so what the I2 line leaves open stays 0.
    EXPECT_THAT(qdb_table_params("tdsls400", 100, indexes), Optional(ElementsAre(0, 0, 01000)));
    // The 9 is no octal digit. A matching line with such a value fails the whole lookup, where a
    // table without a matching line would get zeros.
    EXPECT_EQ(qdb_table_params("badly000", 0, indexes), std::nullopt);
    EXPECT_THAT(environment.logs(), HasSubstr("Invalid index optimization specified."));
}

TEST_F(InfoFiles, TheOlderFileStandsInForAMissingOne) {
    // With both files absent there is no result at all, unlike the empty string further down,
    // which means that a file was read and no line fits.
    EXPECT_EQ(qdb_read_storage_params("tccom001", 0, kWholeTable), std::nullopt);
    EXPECT_EQ(dbs_errno, 514);

    environment.write("lib/old", "*:*:I:x:200:y:I_SPACE i\ntd:*:T:x:0:y:T_SPACE a:b\n");
    EXPECT_EQ(qdb_read_driver_param("tccom001", 0, 3, 0), 0200);
    EXPECT_EQ(qdb_read_storage_params("tccom001", 0, 1), "I_SPACE i");
    EXPECT_EQ(qdb_read_storage_params("tccom001", 0, kWholeTable), "");
    EXPECT_EQ(qdb_read_first_storage_entry(), "T_SPACE a:b");
}

TEST_F(InfoFiles, TheProductUserGetsItsAccountAndItsGroup) {
    // The entry tarvy stands before tarv, so a comparison by prefix would log on with the wrong
    // account.
    environment.write("lib/users",
                      "# users\ntarvy:x:" + enciphered("no") + ":g\ntarv:dbuser:" + enciphered("secret") + ":owner\n");
    environment.write("lib/groups", "owner:" + enciphered("owner's") + "\n");
    const std::optional<UserInfo> info = qdb_read_user_info();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->user.name + "/" + info->user.password, "dbuser/secret");
    EXPECT_EQ(info->group.name + "/" + info->group.password, "owner/owner's");
    EXPECT_THAT(qdb_entry_names("lib/users"), Optional(ElementsAre("tarvy", "tarv")));
    EXPECT_EQ(qdb_group_has_members("lib/users", "owner"), true);
}

TEST_F(InfoFiles, FieldsOfAnyLengthAreReadWhole) {
    const std::string user(300, 'u'), group(400, 'g'), password = "secret";
    environment.write("lib/users", "tarv:" + user + ":" + enciphered(password) + ":" + group + "\n");
    // The group's password contains the user's, so the one search for the password in the logs
    // below covers both.
    environment.write("lib/groups", group + ":" + enciphered(password + "!") + "\n");
    // This mask sets sixteen family bits, so that a password written under one of them would show
    // up.
    environment.write("lib/defaults/db_resource", "dbslog:0177777\ndbslog_name:" + environment.path("dbs.log") + "\n");
    dbs_res_load();
    ASSERT_EQ(dbs_log_start(), 0);
    const std::optional<UserInfo> info = qdb_read_user_info();
    ASSERT_TRUE(info) << environment.logs();
    const std::string log = environment.read("dbs.log");
    EXPECT_THAT(log, HasSubstr("User 'tarv' logs on as '" + user + "' and belongs to group " + group + "."));
    EXPECT_THAT(log + environment.logs(), Not(HasSubstr(password)));
    dbs_log_mask = 0;
    EXPECT_EQ(info->user.name, user);
    EXPECT_EQ(info->user.password, password);
    EXPECT_EQ(info->group.name, group);
    EXPECT_EQ(info->group.password, password + "!");
}

TEST_F(InfoFiles, AFaultyEntryFailsTheLogon) {
    const std::string password = enciphered("secret");
    const std::pair<std::string, const char*> cases[] = {
        {"other:u:" + password + ":g\n", "User 'tarv' not specified in file 'lib/users'."},
        {"tarv:u:" + password.substr(1) + "\n", "Format problem in users file 'lib/users'."},
        {"tarv:u:" + password + ":g\n", "Group 'g' not specified in file 'lib/groups'."},
    };
    environment.write("lib/groups", "");
    for (const auto& [users, message] : cases) {
        environment.write("lib/users", users);
        // Cleared in each round, so that the 514 must come from this case and not from the one
        // before.
        dbs_errno = 0;
        EXPECT_EQ(qdb_read_user_info().has_value(), false);
        EXPECT_EQ(dbs_errno, 514);
        EXPECT_THAT(environment.logs(), HasSubstr(message));
    }
}

TEST_F(InfoFiles, AChangeReplacesTheFileOnlyWhenItIsKept) {
    const std::string path = environment.write("lib/users", "a:1\nb:2\n");
    ASSERT_EQ(qdb_info_check_write("lib/users"), 0);
    // The result tells how many entries changed: no line begins with c:, so 0, while the append
    // gives 1.
    EXPECT_EQ(qdb_info_open_read("lib/users", InfoEdit::kRemove, "c:", ""), 0);
    EXPECT_EQ(qdb_info_open_read("lib/users", InfoEdit::kAppend, "", "c:3\n"), 1);
    ASSERT_EQ(qdb_info_unlink("lib/users"), 0);
    EXPECT_EQ(environment.read("lib/users"), "a:1\nb:2\n");

    // The full path serves as well as the relative name used above.
    ASSERT_EQ(qdb_info_check_write(path), 0);
    // The new entry is given without a line end; the file still has one after a:9.
    EXPECT_EQ(qdb_info_open_read(path, InfoEdit::kReplace, "a:", "a:9"), 1);
    ASSERT_EQ(qdb_info_chmod(path), 0);
    EXPECT_EQ(environment.read("lib/users"), "a:9\nb:2\n");
    EXPECT_EQ(platform::file_status(path)->mode & 0777, 0640u);
    EXPECT_FALSE(platform::file_exists(path + "-"));
}

// The copy holds enciphered passwords: a link that another account puts at its name, once the update has begun, is
// never followed, and the edit fails.
TEST_F(InfoFiles, TheCopyIsNeverWrittenThroughALink) {
    const std::string path = environment.write("lib/users", "a:1\n");
    const std::string victim = environment.write("victim", "mine\n");
    ASSERT_EQ(qdb_info_check_write("lib/users"), 0);
    std::filesystem::create_symlink(victim, path + "-");
    // The removal of the run's own copy takes the link away; one that comes back between the two is refused.
    EXPECT_EQ(qdb_info_open_read("lib/users", InfoEdit::kAppend, "", "b:2\n"), 1);
    // The victim is read here and again after the last step, as either step could write through
    // the link.
    EXPECT_EQ(environment.read("victim"), "mine\n");
    EXPECT_FALSE(std::filesystem::is_symlink(path + "-"));
    ASSERT_EQ(qdb_info_chmod(path), 0);
    EXPECT_EQ(environment.read("lib/users"), "a:1\nb:2\n");
    EXPECT_EQ(environment.read("victim"), "mine\n");
}

TEST_F(InfoFiles, OnlyOneMaintenanceRunsAtATime) {
    // The file object must outlive the check below, because closing its descriptor would give up
    // the lock.
    const auto held =
        platform::open_file(environment.write("lib/users", "a:1\n"), {.access = platform::Access::kReadWrite});
    ASSERT_TRUE(platform::lock_region(held->number(), platform::LockType::kExclusive));
    EXPECT_EQ(qdb_info_check_write("lib/users"), -1);
    EXPECT_THAT(environment.logs(), HasSubstr("Maintenance already in progress."));
}

}  // namespace
}  // namespace tarv::driver

// The trail directory and info file that a table's dictionary finds, as an account without the rights to them meets
// them: root passes every access check, so the server runs in a child that has given its rights up.

#include <gmock/gmock.h>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

#include "driver/common/errors.h"
#include "env/log/log.h"
#include "layer_fixture.h"
#include "platform/account.h"
#include "platform/file.h"
#include "util/strings.h"

namespace tarv::test {
namespace {

using namespace driver;

constexpr uint32_t kNoAccount = 65534;
constexpr int kCouldNotDrop = 200;
constexpr int kNotRefused = 201;

class TableSetup : public LayerFixture {
protected:
    void SetUp() override {
        if (!platform::is_superuser()) GTEST_SKIP() << "only the superuser can take another account's rights";
    }

    TableSetup() {
        // The account must reach the environment's files on its way to the trails.
        for (const char* path : {"", "lib", "log"})
            EXPECT_TRUE(platform::set_permissions(environment.path(path), 0755));
        EXPECT_TRUE(platform::set_permissions(environment.path("lib/auditdef6.2"), 0644));
        EXPECT_TRUE(platform::make_directory(environment.path("trails")));
        EXPECT_TRUE(platform::set_permissions(environment.path("trails"), 0755));
    }

    /// What `work` returns in a child with the user and groups of `nobody`, whose log was opened while it could be.
    static int without_rights(const std::function<int()>& work) {
        const std::optional<platform::Account> nobody = platform::find_account("nobody");
        const uid_t user = nobody ? nobody->user_id : kNoAccount;
        const gid_t group = nobody ? nobody->group_id : kNoAccount;
        const pid_t child = ::fork();
        if (child == 0) {
            log_mesg("TEST", 0, "Giving the rights of root up\n");
            if (::setgroups(0, nullptr) != 0 || ::setresgid(group, group, group) != 0 ||
                ::setresuid(user, user, user) != 0)
                ::_exit(kCouldNotDrop);
            ::_exit(work());
        }
        int status = 0;
        if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }

    /// The error number of the refused dictionary, as the account hands it to the layer, when a cursor on the table
    /// is then refused with 251; else kNotRefused.
    int refusal_without_rights(TableSpec& customers) {
        return without_rights([&] {
            if (describe(customers) != -1) return kNotRefused;
            const int32_t refused = dbs_errno;
            auto [place, made] = session.tables.try_emplace(&customers.dd, session, customers.dd);
            place->second.cursors.push_back(std::make_unique<dbs_cursor>(place->second));
            const bool attached = layer->attach_cursor(*place->second.cursors.back()) == 0;
            return attached || dbs_errno != E_QDM_AUDIT_SETUP ? kNotRefused : refused;
        });
    }

    /// How often the log holds `message`.
    size_t logged(const std::string& message) const {
        const std::string logs = environment.logs();
        size_t found = 0;
        for (size_t at = logs.find(message); at != std::string::npos; at = logs.find(message, at + 1)) ++found;
        return found;
    }

    TableSpec& customers() { return table("tccom001", 100, {{"cuno", 6, 8}, {"name", 6, 30}}); }
    std::string directory() const { return environment.path("trails/atccom"); }
};

TEST_F(TableSetup, ADirectoryThatCannotBeMadeIsRefusedWithTheErrorNumber) {
    EXPECT_EQ(refusal_without_rights(customers()), EACCES);
    EXPECT_THAT(environment.logs(),
                testing::HasSubstr(formatted("make_dir failed for table tccom001100 path %s\n", directory().c_str())));
    EXPECT_FALSE(platform::file_exists(directory()));
}

TEST_F(TableSetup, ADirectoryThatCannotBeWrittenOrReadIsRefusedWithTheErrorNumber) {
    ASSERT_TRUE(platform::make_directory(directory()));
    const std::string message =
        formatted("Directory write access denied for table tccom001100 path %s\n", directory().c_str());
    size_t refusals = 0;
    for (const uint32_t mode : {0555u, 0333u}) {
        SCOPED_TRACE(formatted("mode %o", mode));
        ASSERT_TRUE(platform::set_permissions(directory(), mode));
        EXPECT_EQ(refusal_without_rights(customers()), EACCES);
        EXPECT_EQ(logged(message), ++refusals);
    }
}

TEST_F(TableSetup, AnInfoFileThatCannotBeWrittenOrReadIsRefusedWithTheErrorNumberAndLeftAsItIs) {
    TableSpec& first = customers();
    ASSERT_EQ(describe(first), 0);
    ASSERT_EQ(insert(first, {"C1", "first"}), 0);
    ASSERT_EQ(commit(), 0);
    ASSERT_TRUE(platform::set_permissions(directory(), 0777));
    const std::string info = info_path("tccom001", 100);
    const std::string before = *platform::read_file(info);
    size_t refusals = 0;
    for (const uint32_t mode : {0644u, 0222u}) {
        SCOPED_TRACE(formatted("mode %o", mode));
        ASSERT_TRUE(platform::set_permissions(info, mode));
        EXPECT_EQ(refusal_without_rights(customers()), EACCES);
        EXPECT_EQ(logged("Info file access denied for tccom001100\n"), ++refusals);
        EXPECT_EQ(*platform::read_file(info), before);
    }
}

TEST_F(TableSetup, ADirectoryThatTheAccountMayWriteIsMadeForIt) {
    ASSERT_TRUE(platform::set_permissions(environment.path("trails"), 0777));
    EXPECT_EQ(without_rights([&] { return describe(customers()); }), 0) << environment.logs();
    EXPECT_TRUE(platform::file_exists(directory()));
}

}  // namespace
}  // namespace tarv::test

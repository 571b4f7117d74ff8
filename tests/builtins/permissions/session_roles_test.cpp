#include "builtins/permissions/session_roles.h"

#include <gmock/gmock.h>

#include "env/log/log.h"
#include "env/users/roles.h"
#include "env/users/user_record.h"
#include "support/environment.h"

namespace tarv::builtins {
namespace {

using testing::AllOf;
using testing::ElementsAre;
using testing::HasSubstr;

QuarterHours window(std::string_view text) {
    QuarterHours mask;
    mask.set(3);
    role_time_mask_set(mask, text);
    return mask;
}

TEST(RoleTimeMasks, MarkTheQuarterHoursFromTheStartUpToTheEnd) {
    const QuarterHours office = window("08001700");
    EXPECT_EQ(office.count(), 36u);
    EXPECT_TRUE(office.test(8 * 4));
    EXPECT_TRUE(office.test(16 * 4 + 3));
    EXPECT_FALSE(office.test(17 * 4));
    EXPECT_FALSE(office.test(8 * 4 - 1));
    EXPECT_EQ(window("00002400").count(), 96u);
    EXPECT_EQ(window("00100100").count(), 4u) << "00:10, 00:25, 00:40 and 00:55";
    for (const char* nothing : {"17000800", "12001200"}) EXPECT_TRUE(window(nothing).none()) << nothing;
}

class SessionRoles : public testing::Test {
protected:
    SessionRoles() { log_set_progname("prog", kLogFile); }
    ~SessionRoles() override {
        std::vector<al_role*> loaded;
        for (al_role& role : role_get(RoleType::kSession)) loaded.push_back(&role);
        for (al_role* role : loaded) role_free(*role);
        user_record() = saved_;
    }

    bool load(std::string roles) {
        user_record().usertype = 'N';
        user_record().roles = std::move(roles);
        return load_session_roles();
    }

    static std::vector<std::string> loaded() {
        std::vector<std::string> names;
        for (const al_role& role : role_get(RoleType::kSession)) names.push_back(role.name);
        return names;
    }

    static const role_permission* find(std::string_view role, std::string_view key) {
        for (al_role& listed : role_get(RoleType::kSession)) {
            if (listed.name == role) return std::any_cast<role_permission>(role_find_perm(listed, key));
        }
        return nullptr;
    }

    test::Environment environment;
    UserRecord saved_ = user_record();
};

TEST_F(SessionRoles, LoadTheNamedRolesInOrderEachOnce) {
    environment.write("lib/roles/session/a/a", "a:c\n");
    environment.write("lib/roles/session/b/b", "b:a\n");
    environment.write("lib/roles/session/c/c", "c\n# nothing\n");
    ASSERT_TRUE(load("a:b:absent:a"));
    EXPECT_THAT(loaded(), ElementsAre("a", "c", "b"));
    EXPECT_THAT(environment.logs(), HasSubstr("Error in opening rolefile 'absent'; error 2"));
}

TEST_F(SessionRoles, JoinTheValuesOfOneKeyAndKeepItsLastWindow) {
    environment.write("lib/roles/session/c/clerk",
                      "clerk\ntccom:*:1:08001200\ntccom:*:4:13001700\ntdsls:100:31\ntdsls:100:2:00001000\n");
    ASSERT_TRUE(load("clerk"));
    const role_permission* const joined = find("clerk", "tccom:*");
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->value, 5);
    EXPECT_EQ(joined->time_mask, window("13001700"));
    const role_permission* const later_window = find("clerk", "tdsls:100");
    ASSERT_TRUE(later_window);
    EXPECT_EQ(later_window->value, 31);
    EXPECT_EQ(later_window->time_mask, window("00001000"));
}

TEST_F(SessionRoles, RefuseACorruptFileOfTheStandardRoleOnly) {
    struct Case {
        const char* entries;
        const char* logged;
    };
    for (const Case& bad : {Case{"tccom:*:1:0800170", "Log_mesg: Corrupt rolefile 'STPROLE'\n"},
                            Case{"tccom:*:1:08x01700", "Log_mesg: Corrupt rolefile 'STPROLE'\n"},
                            Case{"tccom1", "Log_mesg: Error while reading role at line 1\n"}}) {
        environment.write("lib/roles/session/S/STPROLE", std::string("STPROLE\n") + bad.entries + '\n');
        environment.write("lib/roles/session/o/other", std::string("other\n") + bad.entries + '\n');
        EXPECT_FALSE(load("STPROLE")) << bad.entries;
        EXPECT_TRUE(load("other")) << bad.entries;
        EXPECT_THAT(loaded(), ElementsAre()) << "a corrupt role is taken out again";
        EXPECT_THAT(environment.logs(),
                    AllOf(HasSubstr(bad.logged), HasSubstr(std::string(": ") + bad.entries + '\n')));
    }
}

TEST_F(SessionRoles, NeedAListAFileForTheStandardRoleAndTheRightHeading) {
    EXPECT_FALSE(load(""));
    EXPECT_THAT(environment.logs(), HasSubstr("Error: There are no roles specified in your userfile"));
    EXPECT_FALSE(load("STPROLE"));
    environment.write("lib/roles/session/S/STPROLE", "OTHER\n");
    EXPECT_FALSE(load("STPROLE"));
    EXPECT_THAT(environment.logs(), HasSubstr("Corrupt rolefile 'STPROLE' (Heading)"));
    user_record().usertype = 'S';
    user_record().roles.clear();
    EXPECT_TRUE(load_session_roles()) << "a super user needs no roles";
}

}  // namespace
}  // namespace tarv::builtins

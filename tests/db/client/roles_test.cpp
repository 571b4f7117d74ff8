/*
 * Checks how role files become permissions at logon. Each test writes role files, names them in
 * the user record and loads them; the result is then read as the request for the server or looked
 * up by key.
 */
#include "db/client/roles.h"

#include "db/client/fixture.h"
#include "env/users/user_record.h"

namespace tarv {
namespace {

using testing::HasSubstr;

class Roles : public DictionaryFixture {
protected:
    // The names in `roles` are separated by colons.
    DbStatus load(std::string_view roles) {
        user_record().usertype = 'N';
        user_record().roles = roles;
        return dbc_load_db_roles();
    }

    void write_role(const std::string& name, std::string_view contents) {
        environment.write(role_file_name(RoleType::kTable, name), contents);
    }
};

TEST_F(Roles, IncludedRolesLoadOnceAndTheirLinesAreMerged) {
    // The two files include each other, so loading must stop at a role it already has.
    write_role("sales",
               "sales:base\n# comment\n"
               "tccom001:100:R\ntccom001:100:W\ntccom001:100:M\n"
               "tccom001.name:100:W\ntccom001.name:100:R\n"
               "tccom001:*:M:kind = 1\ntccom001:*:D:cuno = \"a:b\"\n");
    write_role("base", "base:sales\n");
    // A missing file is logged but does not fail the load, unlike a corrupt one.
    ASSERT_TRUE(load("absent:sales")) << environment.logs();
    EXPECT_THAT(environment.logs(), HasSubstr("Error in opening rolefile 'absent'"));

    std::string sent;
    for (const PermissionRequest::Role& role : dbc_send_roles().roles) {
        sent += role.name + '{';
        for (const PermissionRequest::Group& group : role.groups) {
            for (const auto& variant : group) {
                sent += formatted("%s %d %s;", variant.key.c_str(), variant.level, variant.condition.c_str());
            }
        }
        sent += '}';
    }
    // The three lines for company 100 become one at level 8, although M, which gives 4 elsewhere,
    // comes last. Lines with different conditions stay apart, and the quoted colon does not split
    // its line. The field's permission is not sent, so it is looked up below.
    EXPECT_EQ(sent, "sales{tccom001:*c 16 cuno = \"a:b\";tccom001:*c 4 kind = 1;tccom001:100 8 ;}base{}");
    const std::string field_key = convert_name_for_level("tccom001.name", 100, kKeyFieldCompany);
    EXPECT_EQ(find_permission(role_get(RoleType::kTable).front(), field_key)->front().level, kPermRead);
}

class FaultyRole : public Roles, public testing::WithParamInterface<const char*> {};

TEST_P(FaultyRole, FailsTheLogon) {
    // Used by the two cases that name `own`, one as the field permitted and one in a condition.
    write("dtcnew001", "F\n:NAME tcnew001.own\n:DOMA tclong\n:CDF:\n");
    write_role("sales", GetParam());
    EXPECT_EQ(load("sales").error(), E_QDM_ROLE_CORRUPT);
    EXPECT_THAT(environment.logs(), HasSubstr("Corrupt rolefile 'sales'"));
    // Nothing of a faulty file remains loaded.
    EXPECT_TRUE(role_get(RoleType::kTable).empty());
}

TEST_F(Roles, AFieldOfATableWithoutADictionaryIsNoFaultOfTheLineButOfTheFile) {
    write_role("sales", "sales:\ntcnone01.cuno:*:R\n");
    EXPECT_EQ(load("sales").error(), E_QDM_ROLE_CORRUPT);
    EXPECT_THAT(environment.logs(), HasSubstr("Corrupt rolefile 'sales'"));
    EXPECT_THAT(environment.logs(), testing::Not(HasSubstr("Error in permission line")));
}

// Among the faults are a first line naming another role, two permission letters at once, and a
// repeat count running from 3 down to 2.
INSTANTIATE_TEST_SUITE_P(Roles, FaultyRole,
                         testing::Values("other:\n", "sales:\ntccom001:1000:R\n", "sales:\ntccom001:100:RW\n",
                                         "sales:\ntccom001:100\n", "sales:\ntccom001.none:*:R\n",
                                         "sales:\ntcnew001.own:*:R\n", "sales:\ntcnew001:*:R:own = 1\n",
                                         "sales:\ntccom001:*:R:name in \"a{3,2}\"\n"));

}  // namespace
}  // namespace tarv

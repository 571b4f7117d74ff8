/*
 * Tests how the permissions in a user's roles decide on commands for tables and rows, and how the
 * text of a condition becomes a tree. Roles go in through dbs_read_roles and stay until
 * dbs_forget_roles, so a test that reads several sets drops the old one in between. Questions are
 * then put with dbs_perm_check for a table, dbs_perm_check_row for a row, or a whole action with
 * kCheckPermission. The later tests follow a condition from renamed words through tokens to the
 * split operands.
 */
#include "driver/framework/rows/permissions.h"

#include "driver/framework/rows/roles.h"
#include "driver/framework/rows_test.h"
#include "env/users/user_record.h"
#include "util/overloaded.h"
#include "util/strings.h"

namespace tarv::driver::test {
namespace {

class Permissions : public RowsTest {
protected:
    // Each role lists its keys, and each key lists alternatives of key text, grade and condition,
    // in the order in which they are tried. The user type must be 'N' here, since for type 'S' the
    // roles are not decisive and refusals could not be tested.
    void grant(std::vector<PermissionRequest::Role> roles) {
        user_record().usertype = 'N';
        ASSERT_EQ(dbs_read_roles({std::move(roles)}), 0);
    }

    // The row is made up for the question and need not be stored; its key is 1 throughout, so that
    // just `pos` varies.
    bool allowed(int command, int32_t pos) const {
        return static_cast<bool>(dbs_perm_check_row(dd, command, row_of(dd, {1, pos})));
    }

    // Initialized after the base classes, so the driver is attached by the time load() sends the
    // description. The grants below count on this table being in company 100.
    dbs_dd& dd = load(describe("tccom001", {kKey, {"pos", QDM_LONG}}));
};

TEST_F(Permissions, TheKeysOfATableGoFromItsConditionsToAll) {
    // Company 0 is written with three digits, `*` stands for any company, and a trailing `c` marks
    // a key with conditions. Module and package are the first five and two characters of the table
    // name.
    const std::pair<int, const char*> keys[] = {
        {kKeyTableCompanyCondition, "tccom001:000c"},
        {kKeyTableCondition, "tccom001:*c"},
        {kKeyTableCompany, "tccom001:000"},
        {kKeyTable, "tccom001:*"},
        {kKeyModuleCompany, "tccom:000"},
        {kKeyModule, "tccom:*"},
        {kKeyPackageCompany, "tc:000"},
        {kKeyPackage, "tc:*"},
        {kKeyAllCompany, "*:000"},
        {kKeyAll, "*:*"},
    };
    for (const auto& [level, key] : keys) EXPECT_EQ(get_perm_level_name("tccom001", 0, level), key);
    EXPECT_EQ(get_perm_level_name("tccom001", 0, kKeyField), "tccom001") << "a column's key is no table's";
    EXPECT_THAT(environment.logs(), HasSubstr("Wrong level ('4') specified"));
}

TEST_F(Permissions, TheFirstConditionThatHoldsDecidesAndElseTheNextKey) {
    grant({{"clerk",
            {{{"tccom001:100c", kPermNone, "pos > 5"}, {"tccom001:100c", kPermDelete, "pos > 10"}},
             {{"tccom001:*", kPermRead, ""}},
             {{"tc:*", kPermDelete, ""}}}}});
    // At 11 both conditions hold and the first, with kPermNone, decides. At 0 neither holds, so
    // "tccom001:*" decides with read, and the delete grade of "tc:*" is not reached.
    EXPECT_FALSE(allowed(DB_DELETE, 11)) << "the first that holds, though a later one grants more";
    EXPECT_FALSE(allowed(kPermissionToRead, 6));
    EXPECT_TRUE(allowed(kPermissionToRead, 0));
    EXPECT_FALSE(allowed(DB_UPDATE, 0));
    EXPECT_EQ(dbs_perm_check(dd, T_DRTBL).error(), E_QDM_PERMISSION);
    // The two alternatives with conditions and the "tccom001:*" entry; "tc:*" is filed under
    // another name.
    EXPECT_EQ(dbs_perm_entries_of_name(role_get(RoleType::kTable).front(), "tccom001").size(), 3u);

    EXPECT_EQ(act(dd, kActionInsert, row_of(dd, {1, 6}), kCheckPermission), E_QDM_PERMISSION);
    // Without kCheckPermission the same row goes in, which gives the read and the delete below a
    // forbidden row to meet. The read reports no record instead of a permission error, and the
    // refused delete leaves the row stored.
    ASSERT_EQ(act(dd, kActionInsert, row_of(dd, {1, 6})), 0);
    EXPECT_EQ(read(dd, 1).retval, E_QDM_NO_RECORD);
    EXPECT_EQ(act(dd, kActionDelete, row_of(dd, {1, 6}), kCheckPermission), E_QDM_PERMISSION);
    EXPECT_THAT(stored(dd, "pos"), ElementsAre(6));
    EXPECT_EQ(dbs_read_roles({}), -1);
}

TEST_F(Permissions, AnAlternativeWithoutConditionAfterConditionsCountsAsOneThatHolds) {
    grant({{"clerk",
            {{{"tccom001:100c", kPermModify, "pos > 10"},
              {"tccom001:100c", kPermRead, ""},
              {"tccom001:100c", kPermWrite, "pos > 20"}},
             {{"tc:*", kPermDelete, ""}}}}});
    // The grades build on each other: modify allows an update but no insert, write allows an
    // insert but no delete. So at 21, where all three alternatives hold, the modify grade of the
    // first refuses the insert that the third would allow.
    EXPECT_TRUE(allowed(DB_UPDATE, 11));
    EXPECT_FALSE(allowed(DB_UPDATE, 5)) << "the one without a condition comes first";
    EXPECT_TRUE(allowed(kPermissionToRead, 5));
    EXPECT_FALSE(allowed(DB_INSERT, 21)) << "the first of the three that hold";
    EXPECT_FALSE(allowed(DB_DELETE, 21)) << "a key whose alternatives hold decides";
}

TEST_F(Permissions, AConditionWithoutGradeLeavesTheRowToTheNextKey) {
    grant({{"clerk",
            {{{"tccom001:100c", kPermUndecided, "pos > 5"}, {"tccom001:100c", kPermDelete, "pos > 5"}},
             {{"tccom001:*", kPermWrite, ""}}}}});
    // At 6 the undecided alternative holds, which skips the delete grade beside it and passes the
    // row on to "tccom001:*" with write. At 5 neither condition holds, and the row ends up at the
    // same key.
    EXPECT_TRUE(allowed(DB_INSERT, 6));
    EXPECT_FALSE(allowed(DB_DELETE, 6)) << "the key ends at its first alternative that holds";
    EXPECT_TRUE(allowed(DB_INSERT, 5));
    EXPECT_FALSE(allowed(DB_DELETE, 6));
}

TEST_F(Permissions, NamesThatAreNoColumnAndColumnsOfOtherTypesHaveNoValue) {
    const dbs_dd& dated = load(describe("tccom002", {kKey, {"day", QDM_DATE}, {"pos", QDM_LONG}}));
    grant({{"clerk",
            {{{"tccom001:*c", kPermWrite, "_compnr = 100"}},
             {{"tccom002:*c", kPermWrite, "day = 6"}, {"tccom002:*c", kPermWrite, "pos = 6"}},
             {{"tccom:*", kPermRead, ""}}}}});
    // The table is in company 100, yet `_compnr` is not one of its columns, so the condition fails
    // and "tccom:*" leaves just read.
    EXPECT_FALSE(allowed(DB_INSERT, 6)) << "the row holds no company number";
    EXPECT_TRUE(allowed(kPermissionToRead, 6));
    EXPECT_EQ(dbs_perm_check_row(dated, DB_INSERT, row_of(dated, {1, 6, 0})).error(), E_QDM_PERMISSION)
        << "a date is no number that a condition can test";
    // Day 0 and pos 6: the first alternative fails and the second holds, so the write grade
    // applies. In the row before, the 6 stood in the date column and helped neither.
    EXPECT_TRUE(dbs_perm_check_row(dated, DB_INSERT, row_of(dated, {1, 0, 6})));
}

TEST_F(Permissions, BothCompaniesMustBeGrantedButNotByOneRole) {
    grant({{"physical", {{{"*:100", kPermDelete, ""}}}}, {"logical", {{{"*:200", kPermWrite, ""}}}}});
    const dbs_dd& mapped = *dbs_dd_get("tccom001", 200);
    // An insert needs write for company 100 as well as for 200, and here a different role supplies
    // each. The delete fails on company 200, where the grade ends at write.
    EXPECT_TRUE(dbs_perm_check(mapped, DB_INSERT));
    EXPECT_EQ(dbs_perm_check(mapped, DB_DELETE).error(), E_QDM_PERMISSION);
    EXPECT_EQ(dbs_perm_check(mapped, DB_EQ).error(), E_QDM_PERMISSION) << "not a command that roles grant";
    EXPECT_THAT(environment.logs(), HasSubstr("Wrong com_code (13)"));

    user_record().usertype = 'S';
    EXPECT_TRUE(dbs_perm_check(mapped, DB_DELETE)) << "whatever the roles say";
    EXPECT_TRUE(dbs_perm_check_row(mapped, DB_DELETE, row_of(mapped, {1, 0})));
}

TEST_F(Permissions, TheTraceShowsTheRolesThatWereAsked) {
    grant({{"physical", {{{"*:100", kPermDelete, ""}}}}, {"logical", {{{"*:200", kPermWrite, ""}}}}});
    std::string trace;
    role_set_printer([&](const std::string& line) { trace += line; });
    user_record().debug_level |= kTraceRoles;
    EXPECT_TRUE(dbs_perm_check(dd, DB_DELETE));
    // Tracing stops before the text is split, because the views in `asked` point into `trace` and
    // a further append could move it.
    user_record().debug_level &= ~kTraceRoles;
    std::vector<std::string_view> asked;
    for (const std::string_view line : split_lines(trace)) {
        if (line.find("Get Role") != line.npos) asked.push_back(line);
    }
    // The first role already grants the delete for company 100, so the second is not asked.
    EXPECT_EQ(asked, std::vector<std::string_view>{"ROLE: role name physical   type Table  : Get Role          :   "});
}

// Shows how a condition was split, as nested pairs without their operators: `a = 1` gives "(a 1)".
// Numbers go through %g, so that 1.0e2 prints as 100, and texts get single quotes to tell them
// from columns.
std::string shape(const dbs_role_expr& tree) {
    const auto show = Overloaded{
        [](auto number) { return formatted("%g", static_cast<double>(number)); },
        [](std::string_view text) { return "'" + std::string(text) + "'"; },
        [](dbs_role_expr::Column column) { return std::string(column.name); },
        [](const std::unique_ptr<dbs_role_expr>& operation) { return shape(*operation); },
    };
    return "(" + std::visit(show, tree.left) + " " + std::visit(show, tree.right) + ")";
}

TEST_F(Permissions, RolesAreTakenWithTheirGroupsUnderKeyAndName) {
    user_record().usertype = 'N';
    ASSERT_EQ(dbs_read_roles({{{"empty", {}},
                               {"reader", {{{"tccom001:000", kPermRead, ""}}, {{"tccom001:100", kPermWrite, ""}}}}}}),
              0);
    std::vector<std::string> names;
    for (al_role& role : role_get(RoleType::kTable)) names.push_back(role.name);
    EXPECT_THAT(names, ElementsAre("empty", "reader")) << "a role without permissions is a role";
    EXPECT_EQ(dbs_perm_entries_of_name(role_get(RoleType::kTable).back(), "tccom001").size(), 2u)
        << "both companies under the table's name";
    EXPECT_TRUE(allowed(DB_INSERT, 0));
    EXPECT_FALSE(allowed(DB_DELETE, 0));

    // Drops the roles read so far, so that front() and the counts below see the next set alone.
    dbs_forget_roles();
    ASSERT_EQ(dbs_read_roles({{{"columns", {{{"tccom001.pos:100", kPermRead, ""}}, {{"tccom001", kPermWrite, ""}}}}}}),
              0);
    al_role& columns = role_get(RoleType::kTable).front();
    EXPECT_EQ(dbs_perm_entries_of_name(columns, "tccom001.pos").size(), 1u) << "the name runs up to the colon";
    EXPECT_EQ(dbs_perm_entries_of_name(columns, "tccom001").size(), 1u) << "a key without a colon, filed once";

    dbs_forget_roles();
    ASSERT_EQ(dbs_read_roles({{{"companies",
                                {{{"tccom001:12c", kPermRead, "pos = 1"}},
                                 {{"tccom001:*", kPermRead, ""}},
                                 {{"tccom001:1000", kPermRead, ""}},
                                 {{"tccom001:x", kPermRead, ""}}}}}}),
              0);
    std::vector<Compnr> companies;
    for (const al_role_perm& entry : dbs_perm_entries_of_name(role_get(RoleType::kTable).front(), "tccom001")) {
        companies.push_back(entry.compnr);
    }
    // The entries come back with the last one read first: "x" has no digits and gives 0, "1000" is
    // cut to 100, `*` gives kNoCompnr, and "12c" stops at the letter with 12.
    EXPECT_THAT(companies, ElementsAre(0, 100, kNoCompnr, 12)) << "the digits of up to three characters";

    dbs_forget_roles();
    EXPECT_EQ(dbs_read_roles({{{"twice", {}}, {"twice", {}}}}), -1) << "a name that comes twice";
}

TEST_F(Permissions, EveryWordOfAConditionButAndAndOrIsAName) {
    // Words get the suffix `$_`, while AND and OR in either case, numbers such as 1.5e+2 and
    // quoted text stay as they are. An unclosed quote runs to the end of the text.
    EXPECT_EQ(dbs_cond_to_expr("amount >= 1.5e+2 AND grp = \"a or b\" Or x.y_2$=.5"),
              "amount$_ >= 1.5e+2 AND grp$_ = \"a or b\" Or x.y_2$$_=.5");
    EXPECT_EQ(dbs_cond_to_expr("s = \"open"), "s$_ = \"open");
    RoleCondition condition("pos = 1 and str = 2");
    ASSERT_TRUE(condition.compiled());
    ASSERT_TRUE(condition.tree());
    EXPECT_EQ(shape(*condition.tree()), "((pos 1) (str 2))") << "a function's name is a column's";
}

TEST_F(Permissions, AConditionSplitsAtItsWeakestOperator) {
    // The second case splits at `or`, then `and`, then `<`, then `+`, then `*`, which puts `d * 2`
    // innermost. Parentheses around a whole comparison fall away, but around a lone value they are
    // an error. A lone "1" yields no tree and no error.
    const std::tuple<const char*, const char*, int32_t> cases[] = {
        {"amount >= 1.0e2 AND str = \"a or b\"", "((amount 100) (str 'a or b'))", 0},
        {"(a = 1) or (b = 2 and c < d * 2 + 0.5)", "((a 1) ((b 2) (c ((d 2) 0.5))))", 0},
        {"((a = 1))", "(a 1)", 0},
        {"a =", "none", E_QDM_ROLE_CORRUPT},
        {"a = (1)", "none", E_QDM_ROLE_CORRUPT},
        {"1", "none", 0},
        {"a = )", "none", E_QDM_ROLE_CORRUPT},
    };
    for (const auto& [text, expected, error] : cases) {
        RoleCondition condition(text);
        // Cleared between construction and tree(), as it is tree() that reports a corrupt
        // condition; the error of one case would otherwise still stand in the next, such as "1",
        // which expects 0.
        dbs_errno = 0;
        EXPECT_EQ(condition.tree() ? shape(*condition.tree()) : "none", expected) << text;
        EXPECT_EQ(dbs_errno, error) << text;
    }
    EXPECT_THAT(environment.logs(), HasSubstr("Invalid token3 [306]"));
}

TEST_F(Permissions, EachFinderSplitsAtTheFirstOperatorOfItsClassOutsideParentheses) {
    using Finder = int32_t (*)(RoleTokens, RoleTokens&, RoleTokens&);
    RoleCondition condition("(a = 1 or b) = c - d - e & f * (g or h) / 2 and x <> \"y\"");
    ASSERT_TRUE(condition.compiled());
    // The tokens belong to `condition`, and the spans below just point into them, so it must live
    // as long as they are used.
    const ExprToken* first = condition.compiled().tokens();
    size_t count = 0;
    while (first[count].kind != ExprTokenKind::kEnd) ++count;
    const RoleTokens tokens(first, count);
    ASSERT_EQ(count, 27u);
    // Positions count from 0. The `or` tokens at 4 and 18 are both inside parentheses, so
    // dbs_find_or finds nothing. The comparison is the `=` at 7, not the one at 2 inside
    // parentheses or the `<>` at 25, and the minus is the one at 9, not 11.
    const std::tuple<Finder, int32_t, size_t> cases[] = {
        {dbs_find_or, 0, 0},
        {dbs_find_and, static_cast<int32_t>(ExprTokenKind::kAnd), 23},
        {dbs_find_compare, static_cast<int32_t>(ExprTokenKind::kEqual), 7},
        {dbs_find_additive, static_cast<int32_t>(ExprTokenKind::kMinus), 9},
        {dbs_find_concat, static_cast<int32_t>(ExprTokenKind::kConcatenate), 13},
        {dbs_find_multiplicative, static_cast<int32_t>(ExprTokenKind::kMultiply), 15},
    };
    for (const auto& [finder, code, at] : cases) {
        // One token each to start with, so that a finder that fails can be seen to have left both
        // untouched.
        RoleTokens left = tokens.first(1), right = tokens.last(1);
        EXPECT_EQ(finder(tokens, left, right), code) << at;
        if (code == 0) {
            EXPECT_EQ(left.size() + right.size(), 2u) << "left as they were";
            continue;
        }
        // The operator itself belongs to neither side: for the `=` at 7, the left has tokens 0 to
        // 6 and the right the 19 from 8 on.
        EXPECT_EQ(left.size(), at);
        EXPECT_EQ(right.data(), tokens.data() + at + 1);
        EXPECT_EQ(right.size(), tokens.size() - at - 1);
    }
}

}  // namespace
}  // namespace tarv::driver::test

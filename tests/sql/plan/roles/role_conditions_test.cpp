/*
 * Checks how a user's table roles become a search condition on the rows of one table and company,
 * when they refuse updates and deletes, and how built conditions are cached. The fixture tests
 * make roles, then either read rows through a table leaf, which goes by way of the cache, or build
 * the condition directly, past the cache. Roles and cache are shared state: once a table and
 * company have been read, changed roles show there only after the cache is destroyed. The cache's
 * own tests run without the fixture and have to empty it themselves.
 */
#include <string>
#include <tuple>
#include <vector>

#include "env/texts/data_languages.h"
#include "platform/file.h"
#include "sql/plan/roles/roles_fixture.h"
#include "sql/support/rows.h"
#include "sql/support/sql_settings.h"

namespace tarv::test {
namespace {

using Entries = std::vector<std::tuple<std::string, char, std::string>>;

// A row is known by its kind, so a result such as "13" names exactly the rows that the roles let
// through.
class RoleConditions : public RoleTables {
protected:
    // Companies 100 and 200 get equal rows, so a difference between them comes from the roles. A
    // company not listed here reads as an empty table.
    RoleConditions() {
        // cuno, kind, limit, name, rcd_utc
        for (int32_t compnr : {100, 200}) {
            std::vector<SQLRow>& rows = fetches.rows[{"tccom001", compnr}];
            // Gives c1 to c4 the kinds 1 to 4 and the names odd, even, odd, even, so conditions on
            // different columns pick different rows.
            for (int32_t kind = 1; kind <= 4; ++kind)
                rows.push_back({sql_string("c" + std::to_string(kind)), sql_integer(kind), sql_real(kind * 1.5),
                                sql_string(kind % 2 == 0 ? "even" : "odd"), sql_timestamp(0)});
        }
    }

    /// The kinds of the rows of tccom001 that a table leaf reads in the company through the roles.
    std::string kinds_read(int32_t compnr) {
        SQLVTNodePtr node = std::make_unique<SQLVTTable>("tccom001", std::nullopt);
        // The next call moves the owning pointer into a method of the node itself, so the node is
        // addressed through a raw pointer and the returned pointer becomes the owner.
        SQLVTNode* table = node.get();
        node = table->MapColumnNamesToIds(std::move(node), scopes, data, 0, nullptr);
        node->AsTable()->SetCompnrSet(SQLVTCompnrSet(compnr));
        node->AsTable()->GetCompnrSet().FirstCompnr();
        SQLVTCreateRSContext with_roles = context();
        // context() fills in only the fetch provider; the roles take part only because their
        // source is added here.
        with_roles.role_conditions = &sql_roles_condition_source();
        std::unique_ptr<SQLRowSource> tree = node->CreateRS(with_roles);
        prepare_tree(*tree);
        std::string kinds;
        for (const SQLRow& row : run_tree(*tree)) kinds += value_text(row[1]);
        return kinds;
    }

    // Dumps a freshly built condition without blanks and line ends, so layout does not matter.
    // "none" is a null condition, which restricts nothing and is the opposite of kFalse.
    std::string condition_shape(int32_t compnr) {
        SQLVTSCSearchCondPtr condition = sql_role_cond_build(data, "tccom001", compnr);
        if (condition == nullptr) return "none";
        std::string text = dump_text([&] { condition->Dump(); });
        std::erase_if(text, [](char c) { return c == ' ' || c == '\n'; });
        return text;
    }
};

// 1 = 0 holds for no row: this is what the build gives when the roles grant nothing.
const std::string kFalse = "Comparison((IntegerConst(1))=(IntegerConst(0)))";

TEST_F(RoleConditions, TheRolesGrantRowsByTheirLettersAndConditions) {
    struct Case {
        const char* what;
        // One list of entries per role, in the order in which the roles are made. Entries under
        // the same key are kept newest first, so the one written last is tried first.
        std::vector<Entries> roles;
        std::string kinds;
    };
    // What the roles grant adds up, while a '-' condition takes rows only from its own role. In
    // the case that gives "124", kind = 4 is the newer general entry and grants row 4 before kind
    // > 2 can deny it; row 3 is denied, and the table letter grants 1 and 2. In the case that ends
    // the search, the third role's unknown column would raise an error if its condition were
    // built.
    const std::vector<Case> cases = {
        {"no entry", {{}}, ""},
        {"a table letter", {{{"tccom001:100", 'R', ""}}, {{"tccom001:100", 'R', "kind = 1"}}}, "1234"},
        {"conditions of two roles", {{{"tccom001:100", 'R', "kind = 1"}}, {{"tccom001:*", 'R', "kind = 3"}}}, "13"},
        {"a '-' letter adds nothing", {{{"tccom001:100", 'R', "kind = 1"}}, {{"tccom001:100", '-', ""}}}, "1"},
        {"a '-' condition under a table letter", {{{"tccom001:100", '-', "kind = 2"}, {"tccom001:*", 'M', ""}}}, "134"},
        {"the company's conditions before the general ones",
         {{{"tccom001:100", 'R', "kind = 1"}, {"tccom001:100", '-', "kind = 2"}, {"tccom001:*", 'R', "kind <= 3"}}},
         "13"},
        {"a general '-' condition under a table letter",
         {{{"tccom001:*", '-', "kind > 2"}, {"tccom001:*", 'R', "kind = 4"}, {"tccom001:100", 'R', ""}}},
         "124"},
        {"general conditions without a table letter lose their '-' ones",
         {{{"tccom001:*", '-', "kind > 2"}, {"tccom001:*", 'R', "kind = 4"}}},
         "4"},
        {"a role that grants all rows ends the search",
         {{{"tccom001:100", 'R', "kind = 1"}}, {{"tc:*", 'D', ""}}, {{"tccom001:100", 'R', "nocol = 1"}}},
         "1234"},
        {"module, package and any-table letters", {{{"tccom:100", 'W', ""}}}, "1234"},
        {"any table in another company", {{{"*:200", 'D', ""}}}, ""},
        {"the company-number column", {{{"tccom001:*", 'R', "_compnr = 100 AND kind < 3"}}}, "12"},
        {"arithmetic and strings", {{{"tccom001:100", 'R', "kind * 2 - 1 = 5 OR name & cuno = 'evenc2'"}}}, "23"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // All cases read the same table and company, so without this each would get the first
        // case's outcome.
        sql_roles_cache_destroy();
        // The loop has no step of its own: it ends because role_free takes the role out of the
        // list that `roles` shows.
        for (auto roles = role_get(RoleType::kTable); !roles.empty();) role_free(roles.front());
        int32_t number = 0;
        for (const Entries& entries : test.roles) make_role("r" + std::to_string(++number), entries);
        EXPECT_EQ(kinds_read(100), test.kinds);
    }
}

TEST_F(RoleConditions, WhatTheBuildGives) {
    EXPECT_EQ(condition_shape(100), kFalse);
    make_role("minus", {{"tccom001:100", '-', ""}});
    EXPECT_EQ(condition_shape(100), kFalse);
    // The 'M' letter grants the whole table and leaves no term of its own, so only the negated '-'
    // condition remains.
    make_role("deny", {{"tccom001:100", '-', "kind = 1"}, {"tccom001:100", 'M', ""}});
    EXPECT_EQ(condition_shape(100), "Not(Comparison((ColumnRef(0,1))=(IntegerConst(1))))");
    // The roles stay as they are; the user type alone lifts the restriction.
    user_record().usertype = 'S';
    EXPECT_EQ(condition_shape(100), "none");
}

TEST_F(RoleConditions, TheSuperuserAndAUserWithoutTableRoles) {
    // Reading needs a grant, so no role means no rows. Update and delete still answer 1, not
    // refused, because that check needs a letter that refuses.
    EXPECT_EQ(kinds_read(100), "");
    EXPECT_EQ(sql_role_get(kRoleUpdate, "tccom001", 100, 100), 1);
    EXPECT_EQ(sql_role_get(kRoleDelete, "tccom001", 100, 100), 1);
    // Drops the outcome that the read above left for this table and company.
    sql_roles_cache_destroy();
    user_record().usertype = 'S';
    // For an ordinary user this 'R' would refuse update and delete, so the 1s below come from the
    // user type.
    make_role("reader", {{"tccom001:100", 'R', ""}});
    EXPECT_EQ(kinds_read(100), "1234");
    EXPECT_EQ(sql_role_get(kRoleUpdate, "tccom001", 100, 100), 1);
    EXPECT_EQ(sql_role_get(kRoleDelete, "tccom001", 100, 100), 1);
}

// 1 means allowed and 0 refused. 'R' refuses both operations, 'M' and 'W' only the delete, 'D'
// neither; a '-' or a missing entry refuses nothing.
TEST_F(RoleConditions, UpdateAndDeleteAreRefusedByTheApplicableLetter) {
    struct Case {
        Entries entries;
        int32_t update;
        int32_t remove;
        int32_t update_in_200_mapped_to_100 = -1;  // when it differs from `update`
    };
    // The more specific key decides: 'D' on tccom001:* outweighs 'R' on tc:*. A conditional letter
    // counts as well, so 'R' with kind = 1 for company 100 refuses both despite the general 'D'.
    // With 'D' for 100 and a general 'R', company 100 allows the update, but 200 falls to the 'R'
    // and gives 0.
    const std::vector<Case> cases = {
        {{}, 1, 1},
        {{{"tccom001:100", '-', ""}}, 1, 1},
        {{{"tccom001:100", 'R', ""}}, 0, 0},
        {{{"tccom001:100", 'M', ""}}, 1, 0},
        {{{"tccom001:100", 'W', ""}}, 1, 0},
        {{{"tccom001:100", 'D', ""}}, 1, 1},
        {{{"tccom001:*", 'D', ""}, {"tccom001:100", 'R', "kind = 1"}}, 0, 0},
        {{{"tccom001:*", 'D', ""}, {"tccom001:*", 'M', "kind = 1"}}, 1, 0},
        {{{"tccom001:*", 'D', ""}, {"tccom001:*", '-', "kind = 1"}}, 1, 1},
        {{{"tccom001:100", 'D', ""}, {"tccom001:*", 'R', ""}}, 1, 1, 0},
        {{{"tc:*", 'R', ""}, {"tccom001:*", 'D', ""}}, 1, 1},
        {{{"*:*", 'W', ""}}, 1, 0},
        {{{"tccom001:200", 'R', ""}}, 1, 1, 0},
    };
    for (const Case& test : cases) {
        // The cache is left alone here, since these answers follow the current roles at once.
        for (auto roles = role_get(RoleType::kTable); !roles.empty();) role_free(roles.front());
        make_role("r", test.entries);
        EXPECT_EQ(sql_role_get(kRoleUpdate, "tccom001", 100, 100), test.update) << std::get<0>(test.entries.at(0));
        EXPECT_EQ(sql_role_get(kRoleDelete, "tccom001", 100, 100), test.remove);
        // The mapped company is asked too, by the same role.
        EXPECT_EQ(sql_role_get(kRoleUpdate, "tccom001", 200, 100),
                  test.update_in_200_mapped_to_100 < 0 ? test.update : test.update_in_200_mapped_to_100);
    }
    for (auto roles = role_get(RoleType::kTable); !roles.empty();) role_free(roles.front());
    make_role("owner", {{"tccom001:100", 'D', ""}});
    make_role("reader", {{"tccom001:100", 'R', ""}});
    // One refusing role is enough, even after another that allows the operation; row grants, by
    // contrast, add up over the roles.
    EXPECT_EQ(sql_role_get(kRoleUpdate, "tccom001", 100, 100), 0);
    make_role("other", {{"tccom001:100", 'D', ""}, {"tccom001:200", 'R', ""}});
    // Roles are listed in the order they were made, so freeing from the front removes "owner" and
    // "reader" and stops at "other".
    for (auto roles = role_get(RoleType::kTable); roles.front().name != "other";) role_free(roles.front());
    EXPECT_EQ(sql_role_get(kRoleDelete, "tccom001", 100, 100), 1);
    // The role allows the delete in company 100, but its 'R' for the mapped company 200 refuses
    // it.
    EXPECT_EQ(sql_role_get(kRoleDelete, "tccom001", 100, 200), 0);
}

TEST_F(RoleConditions, AFaultyConditionFailsEveryTimeWithTheRolesName) {
    struct Case {
        std::string condition;
        std::string state;
        // The part after the prefix with the role's name, which the loop adds.
        std::string message;
    };
    // QR000 is a condition that does not parse, QR001 a number out of range, here 2 to the power
    // 32, and QR002 an unknown column.
    const std::vector<Case> cases = {
        {"kind = = 1", "QR000", "Unexpected token '='"},
        {"kind = 1 AND", "QR000", "Unexpected end of condition"},
        {"kind = 4294967296", "QR001", "Integer literal 4294967296 is out of range"},
        {"nocol = 1", "QR002", "Table tccom001 has no column 'nocol'"},
    };
    int32_t compnr = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.condition);
        for (auto roles = role_get(RoleType::kTable); !roles.empty();) role_free(roles.front());
        // Grants only some rows, so the search goes on to the bad role; a grant of all rows would
        // end it first.
        make_role("good", {{"tccom001:*", 'R', "kind = 1"}});
        make_role("bad", {{"tccom001:*", 'R', test.condition}});
        // A company of its own gives each case a fresh cache entry. These companies hold no rows,
        // and the failure needs none.
        ++compnr;
        for (int attempt = 0; attempt < 2; ++attempt) {
            RoleError error = role_error_of([&] { kinds_read(compnr); });
            EXPECT_EQ(error.state, test.state);
            EXPECT_EQ(error.message, "Syntax error in role 'bad': " + test.message);
            EXPECT_EQ(error.native, 217);
        }
        // The second failure came from the cache, without a build.
        for (auto roles = role_get(RoleType::kTable); !roles.empty();) role_free(roles.front());
        // With no roles left, a new build would give the false condition and no error, so this
        // state can only be the stored one.
        EXPECT_EQ(role_error_of([&] { kinds_read(compnr); }).state, test.state);
    }
}

TEST_F(RoleConditions, AConditionThatFailsItsChecksIsQR003) {
    // The text parses and the column exists, but it compares a string column with an integer.
    make_role("typed", {{"tccom001:*", 'R', "name = 1"}});
    RoleError error = role_error_of([&] { kinds_read(100); });
    EXPECT_EQ(error.state, "QR003");
    EXPECT_EQ(error.native, 217);
    EXPECT_TRUE(error.message.starts_with("Syntax error in role 'typed': ")) << error.message;
    // Only the presence of a reason is checked, not its wording.
    EXPECT_GT(error.message.size(), std::string("Syntax error in role 'typed': ").size());
}

TEST_F(RoleConditions, ABuiltConditionIsCachedPerTableAndCompany) {
    make_role("r", {{"tccom001:*", 'R', "kind = 2"}, {"tccom001:200", 'R', ""}});
    EXPECT_EQ(kinds_read(100), "2");
    // One lookup so far, and it missed.
    EXPECT_EQ(sql_roles_cache_hit_ratio(), 0.0);
    // Changed roles are not seen: the first outcome stays.
    for (auto roles = role_get(RoleType::kTable); !roles.empty();) role_free(roles.front());
    EXPECT_EQ(kinds_read(100), "2");
    EXPECT_EQ(kinds_read(100), "2");
    // Three lookups: the first missed, the two after it hit.
    EXPECT_DOUBLE_EQ(sql_roles_cache_hit_ratio(), 2.0 / 3.0);
    // Company 200 is built only now, without roles; the freed role's 'R' for it would have given
    // "1234".
    EXPECT_EQ(kinds_read(200), "");
    make_role("r", {{"tccom001:*", 'R', ""}});
    EXPECT_EQ(kinds_read(300), "");  // no rows in company 300, and no restriction
    int32_t entries = 0;
    for (bool more = sql_roles_cache_first(); more; more = sql_roles_cache_next()) {
        const SQLVTSCSearchCond* condition = nullptr;
        // Starts at a value that no entry holds, so the check below shows that Retrieve has set
        // it.
        int32_t language = -1;
        sql_roles_cache_current().Retrieve(condition, language);
        EXPECT_EQ(language, 0);
        ++entries;
    }
    // One entry each for companies 100, 200 and 300; the false condition and the missing
    // restriction are kept too.
    EXPECT_EQ(entries, 3);
}

TEST_F(RoleConditions, ACachedMultiLanguageConditionMakesTheStatementLanguageDependent) {
    al_read_data_langs("en_US:b\nnl:a\n");
    // Makes the schemas be read again under the languages just set.
    sql_schema_cache_clear();
    make_role("r", {{"tcitm001:*", 'R', "dsca = 'x'"}});
    SQLVTCreateRSContext plain = context();
    EXPECT_NE(SQLRolesCachedSearchCond::Get(data, "tcitm001", 100, plain), nullptr);
    EXPECT_EQ(data.language_used, 1);
    // A second statement gets the condition from the cache, without a build that could mark it, so
    // the entry itself has to carry the language use.
    SQLVTreeData other;
    EXPECT_NE(SQLRolesCachedSearchCond::Get(other, "tcitm001", 100, plain), nullptr);
    EXPECT_EQ(other.language_used, 1);
    // The counterpart: a condition on a plain integer column leaves the statement unmarked.
    SQLVTreeData unrelated;
    make_role("s", {{"tccom001:*", 'R', "kind = 1"}});
    EXPECT_NE(SQLRolesCachedSearchCond::Get(unrelated, "tccom001", 100, plain), nullptr);
    EXPECT_EQ(unrelated.language_used, 0);
    al_read_data_langs("");
}

TEST_F(RoleConditions, AMappedCompanyMustBeGrantedToo) {
    ASSERT_TRUE(platform::set_file_times(environment.write("lib/compnr6.2", "tccom001:200:100\n"), 0, 1'000'000'000));
    // The entry sends company 100 of tccom001 to 200; a table without an entry keeps its number.
    EXPECT_EQ(compnr_map_number("tccom001", 100), 200);
    EXPECT_EQ(compnr_map_number("tccom002", 100), 100);
    make_role("here", {{"tccom001:100", 'R', ""}});
    // The role grants company 100 but not 200, where the rows are mapped to, so nothing is
    // granted.
    EXPECT_EQ(condition_shape(100), kFalse);
    // "here" already grants company 100 whole, so kind = 1 restricts nothing there. Company 200 is
    // granted by this role alone, and its kind < 3 is all that remains.
    make_role("there", {{"tccom001:200", 'R', "kind < 3"}, {"tccom001:100", 'R', "kind = 1"}});
    EXPECT_EQ(condition_shape(100), "Comparison((ColumnRef(0,1))<(IntegerConst(3)))");
    EXPECT_EQ(kinds_read(100), "12");
    // The older way asks both companies of the same role.
    sql_settings().tarv_sql_compat_roles = 1;
    // Each role must now grant both companies by itself: "here" drops out for lack of 200, and
    // "there" gives both of its conditions joined.
    EXPECT_EQ(condition_shape(100),
              "And(Comparison((ColumnRef(0,1))<(IntegerConst(3))),Comparison((ColumnRef(0,1))=(IntegerConst(1))))");
    for (auto roles = role_get(RoleType::kTable); !roles.empty();) role_free(roles.front());
    make_role("here", {{"tccom001:100", 'R', ""}});
    make_role("there", {{"tccom001:200", 'R', ""}});
    // Neither role covers both companies alone.
    EXPECT_EQ(condition_shape(100), kFalse);
    sql_settings().tarv_sql_compat_roles = 0;
    // Asked company by company, one role grants 100 and the other 200, both whole, so no
    // restriction is left.
    EXPECT_EQ(condition_shape(100), "none");
}

TEST_F(RoleConditions, EveryRoleFetchedIsTracedUnderTheRolesBit) {
    make_role("r", {{"tccom001:*", 'R', "kind = 1"}});
    std::vector<std::string> lines;
    role_set_printer([&](const std::string& line) { lines.push_back(line); });
    user_record().debug_level |= kTraceRoles;
    EXPECT_EQ(kinds_read(100), "1");
    EXPECT_EQ(sql_role_get(kRoleDelete, "tccom001", 100, 100), 0);
    user_record().debug_level &= ~kTraceRoles;
    const std::string fetched = "ROLE: role name r          type Table  : Get Role          :   \n";
    // One line from the build for the read and one from the delete check, which goes through the
    // roles again.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), fetched), 2) << testing::PrintToString(lines);
    // The printer set above refers to the local `lines`, so it must be replaced before the test
    // ends.
    role_set_printer([](const std::string& line) { std::fputs(line.c_str(), stderr); });
}

TEST(RolesCache, KeysHashByTheirWeightedBytesAndCompany) {
    SQLRolesCacheKey key("tccom001", 100);
    int32_t sum = 0;
    std::string name = "tccom001";
    for (size_t i = 0; i < name.size(); ++i) sum += static_cast<int32_t>(i + 1) * name[i];
    // Each byte is weighted by its position from 1, and the company by 9. Here the bytes give 2616
    // and the company 900, and 3516 modulo 3067 is bucket 449.
    EXPECT_EQ(sql_roles_cache_bucket(key), static_cast<uint32_t>(sum + 900) % 3067);
    // Only the first eight characters of a name count in a key.
    EXPECT_EQ(SQLRolesCacheKey("tccom001xyz", 100), key);
    EXPECT_FALSE(SQLRolesCacheKey("tccom001", 101) == key);
    // The byte counts as signed, -1, and the company adds 9 times -1; the sum of -10 then wraps to
    // an unsigned number.
    SQLRolesCacheKey high("\xff", -1);
    EXPECT_EQ(SQLRolesCacheHash()(high), static_cast<size_t>(static_cast<uint32_t>(-1 - 9)));
    // Without any lookup the ratio is 0, not a division by zero.
    EXPECT_EQ(sql_roles_cache_hit_ratio(), 0.0);
    EXPECT_THROW(sql_roles_cache_find(key), HashExNotExists);
    sql_roles_cache_destroy();
}

// The buckets come with the first entry; the lookups before it still count, and a cache made again starts afresh.
TEST(RolesCache, LookupsBeforeTheFirstEntryCountWithThoseAfterIt) {
    const SQLRolesCacheKey key("tccom001", 100);
    for (int round = 0; round < 2; ++round) {
        sql_roles_cache_create();
        EXPECT_THROW(sql_roles_cache_find(key), HashExNotExists);
        EXPECT_THROW(sql_roles_cache_find(key), HashExNotExists);
        // A null condition is a valid entry; the marker 7 shows that the lookup returned this one.
        sql_roles_cache_insert(key, std::make_unique<SQLRolesCachedSearchCond>(nullptr, 7));
        const SQLVTSCSearchCond* condition = nullptr;
        int32_t marker = 0;
        sql_roles_cache_find(key).Retrieve(condition, marker);
        EXPECT_EQ(marker, 7);
        // Two misses before the entry and one hit after it.
        EXPECT_DOUBLE_EQ(sql_roles_cache_hit_ratio(), 1.0 / 3.0) << round;
        EXPECT_TRUE(sql_roles_cache_first());
        EXPECT_FALSE(sql_roles_cache_next());
        sql_roles_cache_destroy();
    }
}

TEST(RolesCache, TheWalkGoesBucketByBucketAndNewestFirstWithinOne) {
    // "a" in companies 0 and 3067 share bucket 97; the empty name in company 0 is bucket 0.
    const SQLRolesCacheKey first("a", 0);
    const SQLRolesCacheKey zero("", 0);
    // The company adds 9 times the bucket count, which changes the sum but not the remainder.
    const SQLRolesCacheKey last("a", kRolesCacheBuckets);
    ASSERT_EQ(sql_roles_cache_bucket(first), sql_roles_cache_bucket(last));
    ASSERT_EQ(sql_roles_cache_bucket(zero), 0U);
    sql_roles_cache_insert(first, std::make_unique<SQLRolesCachedSearchCond>(nullptr, 1));
    sql_roles_cache_insert(zero, std::make_unique<SQLRolesCachedSearchCond>(nullptr, 2));
    sql_roles_cache_insert(last, std::make_unique<SQLRolesCachedSearchCond>(nullptr, 3));
    std::vector<int32_t> walked;
    for (bool more = sql_roles_cache_first(); more; more = sql_roles_cache_next()) {
        const SQLVTSCSearchCond* condition = nullptr;
        int32_t marker = 0;
        sql_roles_cache_current().Retrieve(condition, marker);
        walked.push_back(marker);
    }
    // Bucket 0 comes first with marker 2, then bucket 97 with 3 before 1, as 3 was inserted later.
    EXPECT_EQ(walked, (std::vector<int32_t>{2, 3, 1}));
    // A walk that has ended stays ended.
    EXPECT_FALSE(sql_roles_cache_next());
    sql_roles_cache_destroy();
    EXPECT_FALSE(sql_roles_cache_first());
}

}  // namespace
}  // namespace tarv::test

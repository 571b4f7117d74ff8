// What queries deliver, however the work is divided between the database and the driver.

#include "db/common/company_map.h"
#include "driver/common/resources.h"
#include "driver/framework/rows/roles.h"
#include "driver/framework/server/server.h"
#include "driver/query/query_test.h"
#include "env/users/user_record.h"

namespace tarv::driver::test {
namespace {

// The arguments are positions in the statement's table list, so the condition works with either
// table first.
ViewCondition order_of_customer(uint8_t orders, uint8_t customers) {
    return is(column(orders, "cust"), kEqual, column(customers, "key"));
}

// Expects the orders at position 0 and the customers at position 1. The mode stands where a
// comparison would have its operator, and decides what becomes of an order whose customer is not
// found.
ViewCondition refers(QpCode mode) {
    return is(column(1, "key"), mode, column(0, "cust"));
}

// The two alternatives let different orders through. Order 10 has quantity 5, and 5 + 1 exceeds
// 5.5. Order 12 has quantity 1 and passes only because (2, 12) lies in the range from (2, 0) to
// (2, 12), whose ends count. Order 16, with quantity 3 and the pair (2, 16), fails both.
TEST_P(Divided, JoinsFiltersAndSorts) {
    ViewStatement statement =
        select({kCustomers, kOrders}, {{0, "name"}, {1, "qty"}, {0, "credit"}},
               join(kAnd, order_of_customer(1, 0),
                    join(kOr, is(apply(kAdd, column(1, "qty"), constant(1)), kGreater, constant(qp_double{5.5})),
                         is(apply(kCombined, column(1, "cust"), column(1, "key")), kBetween,
                            apply(kRange, apply(kCombined, constant(2), constant(0)),
                                  apply(kCombined, constant(2), constant(12)))))));
    // Outputs are counted from 0 here and from 1 in the SQL below.
    statement.block.order_by = {{0, true}, {1, false}};
    EXPECT_EQ(run(std::move(statement)),
              database->run("select name, qty, credit from c, o where cust = c.key and "
                            "(qty + 1 > 5.5 or cust = 2 and o.key <= 12) order by 1 desc, 2"));
}

TEST_P(Divided, ComparesArrayElementsPatternsAndFractions) {
    const auto keys = [&](const char* table, ViewCondition where) {
        return run(select({table}, {{0, "key"}}, std::move(where)));
    };
    const auto size = [](int index) {
        return apply(kIndexing, column(0, "sizes"), constant(index), ViewOperand{}, ViewOperand{});
    };
    // Elements count from 1: orders 11 and 14 hold 4 as their second size. An index of 3, -1 or 0
    // and an index on a plain column each fail with a text of their own, which must be the same in
    // each division.
    EXPECT_THAT(keys(kOrders, is(size(2), kEqual, constant(4))), ElementsAre("11", "14"));
    EXPECT_THAT(keys(kOrders, is(size(3), kEqual, constant(4))),
                ElementsAre("error 304: Error in indexing: col sizes index 3\n"));
    EXPECT_THAT(keys(kOrders, is(size(-1), kEqual, constant(4))), ElementsAre("error 304: Indexing only > 0 (= -1)\n"));
    EXPECT_THAT(keys(kOrders, is(size(0), kEqual, constant(4))),
                ElementsAre("error 304: Wrong operation on array field 'sizes'\n"));
    EXPECT_THAT(keys(kOrders, is(apply(kIndexing, column(0, "qty"), constant(1), ViewOperand{}, ViewOperand{}), kEqual,
                                 constant(4))),
                ElementsAre("error 304: Indexing not allowed for 'qty' (arrays only)\n"));
    // The fraction must survive the comparison with an integer column. Were 2.5 cut to 2, order 14
    // with quantity 2 would be lost.
    EXPECT_THAT(keys(kOrders, is(column(0, "qty"), kLess, constant(qp_double{2.5}))), ElementsAre("12", "14"));
    // kLike takes a pattern in which ".*" matches any text, while kAlike below takes the percent
    // sign for that.
    EXPECT_THAT(keys(kCustomers, join(kOr, is(column(0, "key"), kEqual, constant(3)),
                                      is(column(0, "name"), kLike, constant("b.*")))),
                ElementsAre("2", "3"));
    EXPECT_THAT(keys(kCustomers, is(column(0, "name"), kAlike, constant("%n%"))), ElementsAre("1"));
}

// Ann's quantities 5 and 8 give the sum 13 and the average 6, since the long average drops the
// fraction. Bob's 1, 30 and 3 give 34 and 11, so he comes first when sorted by the average. Cy has
// no orders and forms no group.
TEST_P(Divided, GroupsAndCountsNothingAsZero) {
    ViewStatement statement = select(
        {kCustomers, kOrders},
        {{0, "name"}, {1, "qty", QpFunction::kSumLong}, {1, "qty", QpFunction::kAvgLong}, {1, "key", QpFunction::kMax}},
        order_of_customer(1, 0));
    statement.block.group_by = {0};
    statement.block.having = is(column(0, "", QpFunction::kCount), kGreater, constant(1));
    statement.block.order_by = {{2, true}};
    EXPECT_EQ(run(std::move(statement)),
              database->run("select name, sum(qty), sum(qty) / count(*), max(o.key) from c, o where cust = c.key "
                            "group by name having count(*) > 1 order by 3 desc"));

    // With no row to work on, a count still delivers one row with 0, while a minimum and an
    // existence check deliver none. With rows present, the existence check gives a single "1", not
    // one for each order.
    const auto never = [] { return is(constant(1), kEqual, constant(2)); };
    EXPECT_THAT(run(select({kOrders}, {{0, "", QpFunction::kCount}}, never())), ElementsAre("0"));
    EXPECT_THAT(run(select({kOrders}, {{0, "qty", QpFunction::kMin}}, never())), IsEmpty());
    EXPECT_THAT(run(select({kOrders}, {{0, "", QpFunction::kExists}}, never())), IsEmpty());
    EXPECT_THAT(run(select({kOrders}, {{0, "", QpFunction::kExists}})), ElementsAre("1"));
}

TEST_P(Divided, EvaluatesSubqueries) {
    // The orders are listed only because a subquery refers to them by position. They must not be
    // joined to the customers, or each name would come once for each order.
    const auto names = [&](ViewCondition where) {
        return run(select({kCustomers, kOrders}, {{0, "name"}}, std::move(where)));
    };
    const auto large = [] { return is(column(1, "qty"), kGreater, constant(7)); };
    // Only order 12 has 5 as its first size, so the subquery yields the single customer number 2.
    // That lets the same condition serve kNotIn and kEqual.
    const auto in_driver = [] {
        return is(apply(kIndexing, column(1, "sizes"), constant(1), ViewOperand{}, ViewOperand{}), kEqual, constant(5));
    };
    EXPECT_THAT(names(is({}, kNotExists, subquery(column(1, "", QpFunction::kExists), order_of_customer(1, 0)))),
                ElementsAre("cy"));
    EXPECT_THAT(names(is(column(0, "key"), kIn, subquery(column(1, "cust"), large()))), ElementsAre("ann", "bob"));
    EXPECT_THAT(names(is(column(0, "key"), kNotIn, subquery(column(1, "cust"), in_driver()))),
                ElementsAre("ann", "cy"));
    EXPECT_THAT(names(is(column(0, "key"), kEqual, subquery(column(1, "cust"), in_driver()))), ElementsAre("bob"));
    // Bob's credit of 20.5 is below his largest quantity, 30, while ann's 10.5 is above her 8. Cy
    // has no orders, so the maximum has no value and the comparison must not hold, though his
    // credit is only 0.5.
    EXPECT_THAT(
        names(is(column(0, "credit"), kLess, subquery(column(1, "qty", QpFunction::kMax), order_of_customer(1, 0)))),
        ElementsAre("bob"));
    // A count over no orders is 0 and not a missing value, which is what makes cy findable here.
    EXPECT_THAT(names(is(subquery(column(1, "", QpFunction::kCount), order_of_customer(1, 0)), kEqual, constant(0))),
                ElementsAre("cy"));
}

// Orders 12, 13 and 14 refer to customer 2, to the unknown customer 9 and to customer 0.
// kRefClearUnref is the only mode that treats the last two differently: a filled reference that
// finds nothing gives "unref", an unfilled one gives "clear".
TEST_P(Divided, AMissingReferenceLeavesTheRowInTheStateOfItsMode) {
    const auto customers = [&](QpCode mode) {
        return run(select(
            {kOrders, kCustomers}, {{0, "key"}, {1, "name"}},
            join(kAnd, refers(mode), is(column(0, "key"), kBetween, apply(kRange, constant(12), constant(14))))));
    };
    EXPECT_THAT(customers(kRefSkip), ElementsAre("12,bob"));
    EXPECT_THAT(customers(kRefClear), ElementsAre("12,bob", "13,clear", "14,clear"));
    EXPECT_THAT(customers(kRefSetUnref), ElementsAre("12,bob", "13,unref", "14,unref"));
    EXPECT_THAT(customers(kRefClearUnref), ElementsAre("12,bob", "13,unref", "14,clear"));
    // A condition on the referenced table also applies to orders without a customer: their cleared
    // name is not "ann", so they drop out although the mode would keep them.
    EXPECT_THAT(run(select({kOrders, kCustomers}, {{0, "key"}},
                           join(kAnd, refers(kRefClear), is(column(1, "name"), kEqual, constant("ann"))))),
                UnorderedElementsAre("10", "11"));
}

TEST_P(Divided, SortsAndCountsAcrossCompanies) {
    const auto small_orders = [] {
        // Company 300 is named twice, yet its rows must come once.
        return join(kAnd, in_companies(0, constant("300,100,300")), is(column(0, "qty"), kLess, constant(5)));
    };
    ViewStatement statement = select({kOrders}, {{0, "_compnr", QpFunction::kCompnr}, {0, "qty"}}, small_orders());
    statement.block.order_by = {{1, false}};
    // The sort runs over both companies together, and the count below is one total: three small
    // orders in company 100 and one in company 300.
    EXPECT_THAT(run(std::move(statement)), ElementsAre("100,1", "100,2", "100,3", "300,4"));
    EXPECT_THAT(run(select({kOrders}, {{0, "", QpFunction::kCount}}, small_orders())), ElementsAre("4"));

    ViewRequest allowed = start(select({kOrders}, {{0, "qty"}}, small_orders()));
    // The allowed companies narrow those that the condition names: of 300 and 100 only 300 is
    // left, with its one small order.
    allowed.allowed_compnrs = {300};
    EXPECT_THAT(fetch_all(std::move(allowed)), ElementsAre("4"));
    allowed = start(select({kOrders}, {{0, "qty"}}, is(column(0, "key"), kEqual, constant(10))));
    // Without a condition on companies, the allowed list itself says which to read, and in what
    // order: key 10 has quantity 6 in company 300 and 5 in company 100.
    allowed.allowed_compnrs = {300, 100};
    EXPECT_THAT(fetch_all(std::move(allowed)), ElementsAre("6", "5"));
}

TEST_P(Divided, ATableWhoseCompaniesAreWorkedOutJoinsOnlyTheTablesOfItsStep) {
    const auto orders_of_customers = [this](uint8_t order_step) {
        // The company is the sum 99 + 1, not a plain constant. The steps that select() gave are
        // replaced: with the orders in step 1 both tables share a step, with 2 they are apart.
        ViewStatement statement =
            select({kCustomers, kOrders}, {{1, "key"}, {0, "name"}},
                   join(kAnd, in_companies(1, apply(kAdd, constant(99), constant(1))), order_of_customer(1, 0)));
        statement.tables[0].step = 1;
        statement.tables[1].step = order_step;
        return statement;
    };
    const Rows expected = database->run("select o.key, name from c, o where cust = c.key");
    for (const uint8_t step : {1, 2}) {
        // Emptied so that the size checked below counts this run alone.
        database->prepared.clear();
        EXPECT_THAT(run(orders_of_customers(step)), UnorderedElementsAreArray(expected)) << int{step};
        // A shared step must take one prepared statement and separate steps two. The other
        // divisions split the work in their own ways, so there only the rows are compared.
        if (GetParam() == Division::kAllInDatabase) {
            EXPECT_THAT(database->prepared, testing::SizeIs(step)) << int{step};
        }
    }
}

TEST_P(Divided, AlternativesWithCompaniesDeliverEachRowOnce) {
    const auto branch = [](const char* companies, const char* name, int value) {
        return join(kAnd, in_companies(0, constant(companies)), is(column(0, name), kEqual, constant(value)));
    };
    // Order 10 of company 100 has key 10 and customer 1, so it meets both alternatives but may
    // come only once. Order 20 of company 300 also has customer 1, but the second alternative
    // names company 100 alone.
    EXPECT_THAT(run(select({kOrders}, {{0, "_compnr", QpFunction::kCompnr}, {0, "key"}},
                           join(kOr, branch("100,300", "key", 10), branch("100", "cust", 1)))),
                UnorderedElementsAre("100,10", "300,10", "100,11"));

    // The second alternative needs a later table, so the companies are only checked.
    EXPECT_THAT(
        run(select(
            {kOrders, kCustomers}, {{0, "qty"}},
            join(kAnd, order_of_customer(0, 1),
                 join(kOr, branch("100", "key", 12),
                      join(kAnd, in_companies(0, constant(300)), is(column(1, "name"), kEqual, constant("cy"))))))),
        UnorderedElementsAre("1", "6"));
}

TEST_P(Divided, ARawReferenceOfBlanksIsFilledAndOneOfZeroBytesIsNot) {
    load(describe("tcraw001", {{"code", QDM_RAW, 2}, {"n", QDM_LONG}}));
    load(describe("tcrwr001", {kKey, {"code", QDM_RAW, 2}}));
    database->run(R"(
        create table ttcraw001100 (t_code, t_n);
        create table ttcrwr001100 (t_key, t_code);
        insert into ttcraw001100 values ('ab', 5);
        insert into ttcrwr001100 values (1, '  '), (2, ''), (3, 'ab');)");
    // The blanks in row 1 count as a filled reference that finds nothing, hence "unref". Row 2
    // counts as unfilled and is cleared. Row 3 finds its partner and shows 5.
    EXPECT_THAT(run(select({"tcrwr001", "tcraw001"}, {{0, "key"}, {1, "n"}},
                           is(column(1, "code"), kRefClearUnref, column(0, "code")))),
                UnorderedElementsAre("1,unref", "2,clear", "3,5"));
}

// The role hides bob, and shows only orders of company 100 with a quantity above 4: 10, 11, 13 and
// 15. Company 300 has no key for orders, so asking for it adds nothing.
TEST_P(Divided, RolesHideRowsInEveryPlace) {
    user_record().usertype = 'N';
    ASSERT_EQ(call(PermissionRequest{{{"clerk",
                                       {{{"tccom001:*", kPermRead, ""}},
                                        {{"tccom001:*c", kPermNone, "key > 1 and name = \"bob\""}},
                                        {{"tdord001:100c", kPermRead, "qty > 4"}}}}}})
                  .retval,
              0);
    EXPECT_THAT(run(select({kCustomers}, {{0, "name"}})), ElementsAre("ann", "cy"));
    EXPECT_THAT(run(select({kOrders}, {{0, "", QpFunction::kCount}})), ElementsAre("4"));
    EXPECT_THAT(run(select({kOrders}, {{0, "key"}}, in_companies(0, constant("300,100")))),
                ElementsAre("10", "11", "13", "15"));
    // Order 15 belongs to bob, whom the role hides, so it looks just like order 13, whose customer
    // does not exist.
    EXPECT_THAT(run(select({kOrders, kCustomers}, {{0, "key"}, {1, "name"}}, refers(kRefSetUnref))),
                UnorderedElementsAre("10,ann", "11,ann", "13,unref", "15,unref"));
    EXPECT_THAT(run(select({kOrders, kCustomers}, {{0, "key"}, {1, "name"}}, refers(kRefSkip))),
                UnorderedElementsAre("10,ann", "11,ann"));
    // Orders 12 and 16 have quantities 1 and 3, which are the keys of ann and cy. Both names would
    // appear if the subquery read the orders without the role's condition.
    EXPECT_THAT(
        run(select({kCustomers, kOrders}, {{0, "name"}}, is(column(0, "key"), kIn, subquery(column(1, "qty"), {})))),
        IsEmpty());
}

TEST_P(Divided, WithoutRolesAUserWhoIsNoSuperUserSeesNoRow) {
    user_record().usertype = 'N';
    EXPECT_THAT(run(select({kCustomers}, {{0, "name"}})), IsEmpty());
    // The count is still delivered, as 0: hidden rows act like an empty table, not like an error.
    EXPECT_THAT(run(select({kOrders}, {{0, "", QpFunction::kCount}})), ElementsAre("0"));
    EXPECT_THAT(run(select({kOrders, kCustomers}, {{0, "key"}, {1, "name"}}, refers(kRefSetUnref))), IsEmpty());
    // A change of the user type alone must count for the next query, with no new roles sent.
    user_record().usertype = 'S';
    EXPECT_THAT(run(select({kCustomers}, {{0, "name"}})), testing::SizeIs(3));
}

TEST_P(Divided, ATableWhoseCompaniesComeFromAnotherIsReadAfterIt) {
    load(describe("tccmp001", {kKey, {"other", QDM_LONG}}));
    // The keys 10 and 20 serve as company numbers, and the two new order tables belong to those
    // companies.
    database->run(R"(
        create table ttccmp001100 (t_key, t_other);
        create table ttdord001010 (t_key, t_cust, t_qty, t_sizes_1, t_sizes_2);
        create table ttdord001020 (t_key, t_cust, t_qty, t_sizes_1, t_sizes_2);
        insert into ttccmp001100 values (10, 100), (20, 100);
        insert into ttdord001010 values (1, 0, 0, 0, 0);
        insert into ttdord001020 values (2, 0, 0, 0, 0), (3, 0, 0, 0, 0);)");
    const std::vector<Output> orders = {{0, "_compnr", QpFunction::kCompnr}, {0, "key"}};
    // The orders come first in the list, yet they can only be read once a row of the other table
    // has given the company. The next query lists the tables the other way round and must deliver
    // the same rows.
    EXPECT_THAT(run(select({kOrders, "tccmp001"}, orders, in_companies(0, column(1, "key")))),
                UnorderedElementsAre("10,1", "20,2", "20,3"));
    EXPECT_THAT(run(select({"tccmp001", kOrders}, {{1, "_compnr", QpFunction::kCompnr}, {1, "key"}},
                           in_companies(1, column(0, "key")))),
                UnorderedElementsAre("10,1", "20,2", "20,3"));
    // Both rows have 100 in this column, so starting from key 10 the subquery yields the companies
    // 10 and 20.
    const auto same_other = [] { return is(column(2, "other"), kEqual, column(1, "other")); };
    EXPECT_THAT(run(select({kOrders, "tccmp001", "tccmp001"}, orders,
                           join(kAnd, in_companies(0, subquery(column(2, "key"), same_other())),
                                is(column(1, "key"), kEqual, constant(10))))),
                UnorderedElementsAre("10,1", "20,2", "20,3"));
    // Each table would have to be read before the other, so no order of reading exists and the
    // statement must fail.
    EXPECT_THAT(run(select({kOrders, "tccmp001"}, orders,
                           join(kAnd, in_companies(0, column(1, "key")), in_companies(1, column(0, "qty"))))),
                ElementsAre("error 304: Illegal usage of companynr specification"));
}

// In company 100 the computed condition hides the quantities 8, 7 and 30, while order 10 stays
// because 5 * 2 is not above 10. In company 300 the key without a grade decides nothing for order
// 20, whose quantity 4 then passes the general condition. Order 10 there has quantity 6 and is
// hidden.
TEST_P(Divided, RoleConditionsComputeAndOneWithoutGradeLeavesTheRowToTheNextKey) {
    user_record().usertype = 'N';
    ASSERT_EQ(call(PermissionRequest{{{"clerk",
                                       {{{"tdord001:*", kPermRead, ""}},
                                        {{"tdord001:*c", kPermNone, "qty * 2 > 10"}},
                                        {{"tdord001:300c", kPermUndecided, "qty < 5"}}}}}})
                  .retval,
              0);
    EXPECT_THAT(run(select({kOrders}, {{0, "key"}}, in_companies(0, constant("300,100")))),
                ElementsAre("20", "10", "12", "14", "16"));
}

TEST_P(Divided, EachRoleTakesItsMostSpecificKeysAndAnyUnrestrictedRoleShowsEveryRow) {
    user_record().usertype = 'N';
    const auto keys = [&](std::vector<PermissionRequest::Role> roles) {
        // The roles of the previous call are dropped first, or they would add their grants to the
        // new ones.
        dbs_forget_roles();
        EXPECT_EQ(call(PermissionRequest{std::move(roles)}).retval, 0);
        return run(select({kOrders}, {{0, "key"}}, in_companies(0, constant("300,100"))));
    };
    // All nine orders come, seven of company 100 and two of company 300: what the second role
    // hides, the first one shows.
    EXPECT_THAT(keys({{"all", {{{"tdord001:*", kPermRead, ""}}}},
                      {"some", {{{"tdord001:*", kPermRead, ""}}, {{"tdord001:*c", kPermNone, "qty > 4"}}}}}),
                testing::SizeIs(9));
    // Company 100: (qty > 6 or not qty < 3) and not cust = 1, or key = 10; company 300 has only the general keys.
    EXPECT_THAT(keys({{"clerk",
                       {{{"tdord001:*", kPermRead, ""}},
                        {{"tdord001:*c", kPermRead, "qty > 6"}, {"tdord001:*c", kPermNone, "qty < 3"}},
                        {{"tdord001:100c", kPermNone, "cust = 1"}, {"tdord001:100c", kPermRead, "key = 10"}}}}}),
                UnorderedElementsAre("10", "20", "10", "13", "15", "16"));
    // The key for company 300 is more specific than the one for "td", so its refusal wins there
    // and the seven orders of company 100 remain.
    EXPECT_THAT(keys({{"clerk", {{{"tdord001:300", kPermNone, ""}}, {{"td:*", kPermRead, ""}}}}}), testing::SizeIs(7));
    EXPECT_THAT(keys({{"clerk", {{{"*:300", kPermRead, ""}}}}}), UnorderedElementsAre("10", "20"));
    EXPECT_THAT(keys({{"clerk", {{{"tdord001:*c", kPermRead, "_compnr = 300"}}}}}), UnorderedElementsAre("10", "20"));
}

// Ann's orders are hidden in company 100, and bob is hidden himself, so no visible order has a
// visible customer: kRefSkip leaves nothing, and the other modes keep the five orders from 12 to
// 16. Only order 14 has an unfilled reference and is cleared under kRefClearUnref.
TEST_P(Divided, ARowThatTheRolesHideIsAMissingReferenceInEachModeAndInSubqueries) {
    user_record().usertype = 'N';
    ASSERT_EQ(call(PermissionRequest{{{"clerk",
                                       {{{"tdord001:*", kPermRead, ""}},
                                        {{"tccom001:*", kPermRead, ""}},
                                        {{"tccom001:*c", kPermNone, "name = \"bob\""}},
                                        {{"tdord001:100c", kPermNone, "cust = 1"}}}}}})
                  .retval,
              0);
    const auto customers = [&](QpCode mode) {
        return run(select({kOrders, kCustomers}, {{0, "key"}, {1, "name"}}, refers(mode)));
    };
    EXPECT_THAT(customers(kRefSkip), IsEmpty());
    EXPECT_THAT(customers(kRefClear), UnorderedElementsAre("12,clear", "13,clear", "14,clear", "15,clear", "16,clear"));
    EXPECT_THAT(customers(kRefClearUnref),
                UnorderedElementsAre("12,unref", "13,unref", "14,clear", "15,unref", "16,unref"));
    // The visible orders name the customers 2, 9 and 0. Customer 2 is hidden, and ann's key 1
    // occurs only in hidden orders.
    EXPECT_THAT(
        run(select({kCustomers, kOrders}, {{0, "name"}}, is(column(0, "key"), kIn, subquery(column(1, "cust"), {})))),
        IsEmpty());
}

TEST_P(Divided, ACompanyThatIsStoredInAnotherMustBeGrantedInBothByAnyRoleOrInTheOlderWayByOne) {
    // Company 200 has no order table of its own: reading it delivers the seven orders stored in
    // company 100.
    compnr_add_mapping(compnr_spec_map(dbs_get_server().company_maps.emplace(), "tdord001"), 100, 200,
                       MappingMode::reading);
    user_record().usertype = 'N';
    const auto keys = [&](std::vector<PermissionRequest::Role> roles, int compat) {
        dbs_forget_roles();
        dbs_settings().tarv_sql_compat_roles = compat;
        EXPECT_EQ(call(PermissionRequest{std::move(roles)}).retval, 0);
        return run(select({kOrders}, {{0, "key"}}, in_companies(0, constant("200")))).size();
    };
    const std::vector<PermissionRequest::Role> apart = {{"logical", {{{"tdord001:200", kPermRead, ""}}}},
                                                        {"physical", {{{"tdord001:100", kPermRead, ""}}}}};
    const std::vector<PermissionRequest::Role> one = {
        {"both", {{{"tdord001:200", kPermRead, ""}}, {{"tdord001:100", kPermRead, ""}}}}};
    // With the setting at 0, the grants for 200 and 100 may come from two roles, but the one for
    // 200 alone is not enough. With 1, a single role must hold both, so the two separate roles
    // show nothing.
    EXPECT_EQ(keys(apart, 0), 7);
    EXPECT_EQ(keys(one, 0), 7);
    EXPECT_EQ(keys({apart[0]}, 0), 0);
    EXPECT_EQ(keys(apart, 1), 0);
    EXPECT_EQ(keys(one, 1), 7);
}

}  // namespace
}  // namespace tarv::driver::test

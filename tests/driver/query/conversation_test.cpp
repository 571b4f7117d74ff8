// The life of a query over several requests.

#include <set>

#include "db/query/rds_sorted.h"
#include "driver/common/log.h"
#include "driver/common/resources.h"
#include "driver/framework/query/costs.h"
#include "driver/framework/query/dumps.h"
#include "driver/framework/query/permission_conditions.h"
#include "driver/framework/query/role_conversion.h"
#include "driver/framework/query/row_descriptors.h"
#include "driver/framework/query/search.h"
#include "driver/framework/query/table_query.h"
#include "driver/framework/query/table_view.h"
#include "driver/framework/query/trace.h"
#include "driver/framework/rows/roles.h"
#include "driver/framework/server/dispatch.h"
#include "driver/framework/server/server.h"
#include "driver/query/query_test.h"
#include "env/users/user_record.h"
#include "support/files.h"
#include "util/strings.h"

namespace tarv::driver::test {
namespace {

using Kind = ViewAnswer::Kind;
using testing::AllOf;
using testing::Contains;
using testing::ElementsAreArray;
using testing::SizeIs;
using testing::StartsWith;

// A request made by start() brings a new statement; one without a statement goes on with the view
// of view_id. That is how the tests run one prepared statement again with other variables, in
// another company or after a break. The rows of the answers gather in rows, which fetch_all()
// begins anew.
class Conversation : public QueryTest {
protected:
    /// The driver log of the query processor, with every trace of it.
    std::string start_log() {
        const std::string log = environment.path("driver.log");
        dbs_settings().dbslog_name = log;
        dbs_settings().dbslog = kDbsLogQps;
        // The name and the log bits must be set before the log starts, which is when they are
        // taken over.
        EXPECT_EQ(dbs_log_start(), 0);
        // A test that wants fewer traces has to assign TT_SQL_TRACE after start_log(), since every
        // bit is set here.
        TT_SQL_TRACE = ~0U;
        return log;
    }

    ViewStatement orders_where(ViewCondition where) const { return select({kOrders}, {{0, "key"}}, std::move(where)); }

    ViewRequest broken(ViewRequest request = {}) const {
        // view_id is read at this moment, so the view must have been answered once before its
        // break can be asked for.
        request.breaks = {static_cast<uint32_t>(view_id)};
        return request;
    }

    ViewStatement change(ViewStatement::Kind kind, ViewCondition where) const {
        ViewStatement statement = select({kOrders}, {}, std::move(where));
        statement.kind = kind;
        // The tests recognise a changed row by the quantity 99. A delete has no assignments.
        if (kind == ViewStatement::Kind::kUpdate) statement.assignments.push_back({"qty", constant(99)});
        return statement;
    }

    // Works for a new statement and for the current view alike. The request is taken by value, so
    // setting the command leaves the caller's own untouched.
    int32_t execute(ViewRequest request) {
        request.command = ViewRequest::Command::kExecute;
        return ask(request).error_number;
    }
};

TEST_F(Conversation, AStatementIsPreparedOnceUntilItsTableChanges) {
    ViewStatement statement = orders_where(is(column(0, "cust"), kEqual, hostvar(0)));
    // With two rows to an answer, orders 12 and 15 of customer 2 come first and 16 is still
    // waiting. The next execution therefore has to break off this one before it can use another
    // variable.
    statement.rds_full = 2;
    EXPECT_EQ(ask(with_hostvar(qp_value::of(2), start(std::move(statement)))).kind, Kind::kMoreRows);
    EXPECT_THAT(rows, ElementsAre("12", "15"));
    EXPECT_THAT(fetch_all(broken(with_hostvar(qp_value::of(1)))), ElementsAre("10", "11"));
    // Nothing equals null, so the query ends without rows and without an error.
    EXPECT_THAT(fetch_all(with_hostvar(qp_value::null())), IsEmpty());
    // Three executions with the values 2, 1 and null have shared one prepared statement.
    EXPECT_THAT(database->prepared, SizeIs(1));

    ViewRequest elsewhere = with_hostvar(qp_value::of(1));
    // Another company means another table name, so the statement prepared above does not serve
    // here; the view and its variable do.
    elsewhere.compnr = 300;
    EXPECT_THAT(fetch_all(std::move(elsewhere)), ElementsAre("20"));

    ViewRequest close;
    close.closes = {static_cast<uint32_t>(view_id)};
    ask(close);
    // Closing the view must release its cursors and also take its id out of the session's list.
    EXPECT_EQ(database->open_cursors, 0);
    EXPECT_THAT(session().query_ids, IsEmpty());
}

TEST_F(Conversation, ACompanyWithoutTheTablesFailsOnlyThatExecution) {
    EXPECT_THAT(run(orders_where(is(column(0, "cust"), kEqual, constant(1)))), ElementsAre("10", "11"));
    ViewRequest nowhere;
    // Company 1000 has no dictionary for the orders. The error belongs to that execution alone:
    // the same view reads company 300 right afterwards.
    nowhere.compnr = 1000;
    EXPECT_THAT(fetch_all(std::move(nowhere)), ElementsAre("error 304: No DD for 'tdord0011000' found."));
    ViewRequest elsewhere;
    elsewhere.compnr = 300;
    EXPECT_THAT(fetch_all(std::move(elsewhere)), ElementsAre("20"));
}

TEST_F(Conversation, TheLastRowWithinTheLimitEndsTheQuery) {
    ViewStatement statement = select({kOrders}, {{0, "key"}});
    // The answer is full and the limit is reached at the same row. The answer must then say that
    // these were the last rows, instead of promising more and sending an empty answer later.
    statement.rds_full = 2;
    ViewRequest request = start(std::move(statement));
    request.row_limit = 2;
    request.prepared = true;
    EXPECT_EQ(ask(request).kind, Kind::kLastRows);
    // The query has ended, so this fetch executes it anew. The limit stays with it: two of the
    // seven orders come back.
    EXPECT_THAT(fetch_all(), ElementsAre("10", "11"));
}

TEST_F(Conversation, ALimitThatCountsNoRowStillAnswersARowEachTime) {
    ViewStatement statement = orders_where(is(column(0, "cust"), kEqual, constant(2)));
    // The largest value an answer limit can hold lets no row be counted, yet each answer has to
    // bring one row, or the client would ask forever.
    statement.rds_full = 0xFFFFFFFF;
    ViewRequest request = start(std::move(statement));
    for (const char* key : {"12", "15", "16"}) {
        rows.clear();
        request.command = ViewRequest::Command::kFetch;
        // The exchange sends the statement in the first round only and leaves an empty request
        // behind. That is why the command is set again in each round.
        ASSERT_EQ(ask(std::exchange(request, {})).kind, Kind::kMoreRows);
        EXPECT_THAT(rows, ElementsAre(key));
    }
    // Order 16 was answered with kMoreRows, so the end of the rows comes as an answer of its own.
    EXPECT_THAT(fetch_all(), IsEmpty());
}

TEST_F(Conversation, VariablesMayChangeTheirLengthAndTheirMembers) {
    // Members may be given in any order, as the insert sorts them: {30, 5} becomes 5, 30. Each is
    // written into a row of four bytes, the size of a long.
    const auto set_of = [](std::initializer_list<int32_t> members) {
        auto set = rds_open_single(RdsType::kLong, 4, kRdsSorted);
        for (std::string row(4, 0); const int32_t member : members) {
            put_integer(QDM_LONG, row, member);
            EXPECT_TRUE(rds_insert_sorted(*set, row));
        }
        return set;
    };
    ViewRequest first = start(orders_where(is(column(0, "qty"), kIn, hostvar(0))));
    EXPECT_THAT(fetch_all(with_hostvar(qp_value::of(*set_of({1})), std::move(first))), ElementsAre("12"));
    // The list grows from one member to two and then shrinks to none. The view must follow each
    // change, and an empty list matches no order.
    EXPECT_THAT(fetch_all(with_hostvar(qp_value::of(*set_of({30, 5})))), ElementsAre("10", "15"));
    EXPECT_THAT(fetch_all(with_hostvar(qp_value::of(*set_of({})))), IsEmpty());

    first = start(select({kCustomers}, {{0, "key"}}, is(column(0, "name"), kAlike, hostvar(0))));
    // The pattern grows from two characters to four in the next execution, so the view must not
    // rely on the first length.
    EXPECT_THAT(fetch_all(with_hostvar(qp_value::of("a%"), std::move(first))), ElementsAre("1"));
    EXPECT_THAT(fetch_all(with_hostvar(qp_value::of("%ob%"))), ElementsAre("2"));

    first = start(orders_where(join(kAnd, in_companies(0, hostvar(0)), is(column(0, "cust"), kEqual, constant(1)))));
    EXPECT_THAT(fetch_all(with_hostvar(qp_value::of(300), std::move(first))), ElementsAre("20"));
    EXPECT_THAT(fetch_all(with_hostvar(qp_value::of(100))), ElementsAre("10", "11"));
    // Here the dictionary is found but the database has no table, which gives 506; a company
    // without a dictionary gives 304.
    EXPECT_THAT(fetch_all(with_hostvar(qp_value::of(400))), ElementsAre(StartsWith("error 506")));
}

TEST_F(Conversation, EachInputRowIsAnsweredUnderItsNumber) {
    ViewStatement statement = select({kCustomers}, {{0, "name"}, {0, "", QpFunction::kRowNumber}},
                                     is(column(0, "key"), kRefSetUnref, {.code = kInputColumn}));
    statement.inputs = {{0, kRdsLongColumn}};
    statement.mappings = {{1, 1}};
    // One row to an answer makes the query stop and go on between the input rows, where the
    // numbering could get lost.
    statement.rds_full = 1;
    ViewRequest request = start(std::move(statement));
    // Eight bytes for two longs: the customer's key and the number of the input row.
    std::string row(8, 0);
    // Customer 9 does not exist, so input row 2 is answered as unref. Customer 1 comes twice and
    // must be answered under its own number each time.
    for (int32_t number = 0; const int32_t key : {2, 9, 1, 1}) {
        rds_put_long(sets.inputs->columns[0], row, key);
        rds_put_long(sets.inputs->columns[1], row, ++number);
        // The fourth row is marked as unref although its key 1 exists, and the mark decides: the
        // answer is "unref,4" and not "ann,4". The state has to be set before the row is put into
        // the set.
        sets.inputs->columns[0].state = number == 4 ? RdsState::kUnref : RdsState::kValue;
        ASSERT_TRUE(rds_put_row(*sets.inputs, row));
    }
    request.input_rows = rds_to_block(*sets.inputs);
    EXPECT_THAT(fetch_all(std::move(request)), ElementsAre("bob,1", "unref,2", "ann,3", "unref,4"));
}

TEST_F(Conversation, AsksOnceForAMissingDictionaryAndReadsEveryLanguage) {
    const TableDescription items = describe("tcitm001", {kKey, kTranslated});
    database->run(R"(
        create table ttcitm001100 (t_key, t_desc, t_t_desc, t_uuid);
        insert into ttcitm001100 values (1, 'bolt', 'en', 'u');)");
    // The table is used twice in the query but must be asked for once.
    const auto item_keys = [&] { return start(select({"tcitm001", "tcitm001"}, {{0, "key"}})); };
    EXPECT_THAT(ask(item_keys()).missing, ElementsAre(dd_missing_entry{"tcitm001", 100}));
    // The client goes on without having sent the dictionary. The first attempt fails with 512, and
    // the query cannot be used after that, which the next one shows with 304.
    EXPECT_THAT(fetch_all(), ElementsAre("error 512: "));
    EXPECT_THAT(fetch_all(), ElementsAre("error 304: "));

    EXPECT_EQ(ask(item_keys()).kind, Kind::kDictionariesMissing);
    // This time the dictionary arrives between the answer and the next fetch, and the waiting
    // query goes on.
    const dbs_dd& dd = load(items);
    EXPECT_THAT(fetch_all(), ElementsAre("1"));

    const dbs_column& text = *dbs_dd_find_column(dd, "desc");
    // The tables are made again with the names that the dictionary gives. The base table holds the
    // text in en, and the shadow table holds one row for each of nl and de.
    database->run(
        formatted("drop table %1$s; create table %1$s (t_desc, %3$s, %4$s);"
                  "create table %2$s (t_desc, %3$s, %4$s, %5$s); insert into %1$s values ('bolt', 'en', 'u');"
                  "insert into %2$s values ('bout', 'nl', 'u', 'nl'), ('bolt', 'en', 'u', 'de')",
                  dd.phys_name.c_str(), dd.shadow->phys_name.c_str(), text.mlf_trin->db_name.c_str(),
                  dd.uuid->db_name.c_str(), dd.shadow->lang->db_name.c_str()));
    // One row brings the three texts side by side, each filled to ten characters and followed by a
    // mark. The two rows with en in their translation column get @, the nl row gets A.
    EXPECT_THAT(run(select({"tcitm001"}, {{0, "desc"}})), ElementsAre("bolt      @bout      Abolt      @"));
}

TEST_F(Conversation, FaultyQueriesGetTheirErrors) {
    const auto one = [] { return is(column(0, "key"), kEqual, constant(1)); };
    const auto here = [] { return in_companies(0, constant("100")); };
    // The list is not const because each condition is moved into its statement.
    std::pair<ViewCondition, const char*> cases[] = {
        {is(column(0, "nope"), kEqual, constant(1)), "512: Column 'nope' not found for table 'tdord001'"},
        {is(column(0, "key"), kEqual, {}), "304: Illegal query description: a missing operand"},
        {is(column(0, "key"), kSearch, constant(1)), "304: Illegal query description: an unknown operator"},
        {is(column(0, "key"), kEqual, constant("x")), "215"},
        {join(kOr, here(), one()), "304: Incorrect usage of OR for tdord001._compnr"},
        {join(kAnd, here(), here()), "304: Multiple AND's for tdord001._compnr not allowed"},
        {in_companies(0, column(0, "qty")), "304: Illegal usage of companynr specification"},
        {in_companies(0, constant("100;300")), "304: Incorrect format for companynr specification: '100;300'"},
        {in_companies(0, constant("1x0")), "304: Incorrect format for companynr specification: '1x0'"},
    };
    for (auto& [where, error] : cases) {
        EXPECT_THAT(run(orders_where(std::move(where))), ElementsAre(StartsWith(std::string("error ") + error)));
    }

    // The message is limited to 1024 characters. Its opening words with the quote take 47 of them,
    // so 977 of the text remain and the closing quote is lost.
    const std::string long_text = "100;" + std::string(2000, '9');
    const auto cut = run(orders_where(in_companies(0, constant(long_text.c_str()))));
    EXPECT_THAT(cut, ElementsAre(std::string("error 304: Incorrect format for companynr specification: '") +
                                 long_text.substr(0, 1024 - 47)));

    ViewStatement too_wide = select({kCustomers}, {{0, "name"}});
    // The client's layout has two bytes for a name that needs more; this must be refused before
    // any row is written into it.
    too_wide.outputs[0].layout.size = 2;
    EXPECT_THAT(run(std::move(too_wide)), ElementsAre(StartsWith("error 512")));

    ViewStatement raw_input =
        select({kCustomers}, {{0, "name"}}, is(column(0, "name"), kEqual, {.code = kInputColumn}));
    // A raw input cannot be compared with a text column.
    raw_input.inputs = {{0, rds_column{RdsType::kRaw, 4}}};
    EXPECT_THAT(run(std::move(raw_input)), ElementsAre(StartsWith("error 215: Illegal query description: an input")));

    ViewRequest late = start(orders_where(one()));
    // A time-out of 0 has run out before the first row. The break that follows makes the view
    // usable again, and it finds no order with key 1.
    late.timeout = 0;
    EXPECT_THAT(fetch_all(std::move(late)), ElementsAre("error 313: "));
    EXPECT_THAT(fetch_all(broken()), IsEmpty());
}

TEST_F(Conversation, AQueryNeedsAnAttachedSession) {
    const int32_t main_session = s_id;
    // No session has the number 99. The query is refused with 505, and the log tells which id was
    // asked for.
    s_id = 99;
    EXPECT_THAT(run(select({kCustomers}, {{0, "key"}})), ElementsAre(StartsWith("error 505")));
    EXPECT_THAT(environment.logs(), HasSubstr("Illegal session id 99 mapped to (nil)."));

    s_id = main_session;
    ViewStatement statement = select({kCustomers}, {{0, "key"}});
    // One row to an answer leaves the query open with rows to come, so the detach meets a query
    // that is still running.
    statement.rds_full = 1;
    EXPECT_EQ(ask(start(std::move(statement))).kind, Kind::kMoreRows);
    ASSERT_EQ(call(DetSessionRequest{.s_id = s_id, .mode = 0}).retval, 0);
    // After the detach the open query, a new query and a change must all fail in the same way.
    EXPECT_THAT(fetch_all(), ElementsAre(StartsWith("error 505")));
    EXPECT_THAT(run(select({kCustomers}, {{0, "key"}})), ElementsAre(StartsWith("error 505")));
    EXPECT_EQ(execute(start(change(ViewStatement::Kind::kDelete, is(column(0, "key"), kEqual, constant(10))))), 505);
}

TEST_F(Conversation, AColumnOfNoKnownTypeIsAnInternalError) {
    // The statement is built while the column still has its real type; only the dictionary is
    // changed after that.
    ViewStatement of_qty = select({kOrders}, {{0, "qty"}});
    dbs_dd* orders = dbs_dd_find(kOrders, 100);
    ASSERT_NE(orders, nullptr);
    // As a damaged dictionary would have it.
    auto& qty = const_cast<dbs_column&>(*dbs_dd_find_column(*orders, "qty"));
    qty.type = static_cast<ValueType>(10);

    // Cleared so that the number checked below can only come from the call between.
    dbs_errno = 0;
    EXPECT_FALSE(qp_rds_column_desc(qty));
    EXPECT_EQ(dbs_errno, E_QDM_ILLEGAL_STATE);
    EXPECT_THAT(run(std::move(of_qty)), ElementsAre(StartsWith("error 215")));
    // Only queries that use the column suffer: the key of the same table is still read for all
    // seven orders.
    EXPECT_THAT(run(select({kOrders}, {{0, "key"}})), SizeIs(7));
}

// The conditions are given as name, credit, key and are expected in the statement as key, credit,
// name. Each OR goes in as a nested condition.
TEST_F(Conversation, NestedConditionsOfOneCostGoToTheDatabaseInReverseOrder) {
    const auto either = [](const char* other, ViewOperand value) {
        return join(kOr, is(column(0, "key"), kEqual, constant(1)), is(column(0, other), kEqual, std::move(value)));
    };
    ViewStatement statement = select({kCustomers}, {{0, "key"}},
                                     join(kAnd, either("name", constant("ann")), either("credit", constant(2.5)),
                                          is(column(0, "key"), kGreater, constant(0))));
    EXPECT_THAT(run(std::move(statement)), ElementsAre("1"));
    const std::string& sql = database->prepared.back();
    EXPECT_LT(sql.find("t_key >"), sql.find("t_credit")) << sql;
    EXPECT_LT(sql.find("t_credit"), sql.find("t_name")) << sql;
}

TEST_F(Conversation, ASubqueryThatTheDriverEvaluatesGoesIntoTheStatementAsItsResult) {
    // Only the driver reads a table company by company.
    const auto orders_where = [](uint8_t orders, ViewCondition condition) {
        // The selection of two companies keeps the table away from a joined statement, so the
        // subquery is worked out first and only its values reach the statement on customers.
        return join(kAnd, in_companies(orders, constant("100,300")), std::move(condition));
    };
    const auto of_customer = [](uint8_t orders) { return is(column(orders, "cust"), kEqual, column(0, "key")); };
    // The tables of both companies as one, for asking the database the same question directly.
    const std::string all_orders =
        "(select t_cust cust, t_qty qty from ttdord001100 union all select t_cust, t_qty from ttdord001300) u";
    const auto statement_of_customers = [](const std::string& where) {
        return Contains("SELECT a.t_name FROM ttccom001100 a  WHERE " + where);
    };

    ViewRequest request =
        start(select({kCustomers, kOrders}, {{0, "name"}},
                     is(column(0, "key"), kIn,
                        subquery(column(1, "cust"), orders_where(1, is(column(1, "qty"), kGreater, hostvar(0)))))));
    const struct {
        // The statement has one marker for each value found: four above quantity 4 and one above
        // 8. Nothing is above 90, and as an empty list is no valid SQL, the condition becomes 1=0.
        int qty;
        const char* where;
    } sets[] = {{4, "a.t_key IN (?,?,?,?)"}, {8, "a.t_key IN (?)"}, {90, " 1=0 "}};
    for (const auto& [qty, where] : sets) {
        database->prepared.clear();
        // The expected names come from the database itself, so they hold even when the test data
        // change.
        const Rows judged = database->run(
            formatted("select name from c where key in (select cust from %s where qty > %d)", all_orders.c_str(), qty));
        // The first round brings the statement, the later ones only another quantity for the same
        // view.
        EXPECT_THAT(fetch_all(with_hostvar(qp_value::of(qty), std::exchange(request, {}))),
                    UnorderedElementsAreArray(judged))
            << qty;
        EXPECT_THAT(database->prepared, statement_of_customers(where)) << qty;
    }

    for (const int qty : {6, 66}) {
        database->prepared.clear();
        const Rows judged = database->run(
            formatted("select name from c where key = (select cust from %s where qty = %d)", all_orders.c_str(), qty));
        EXPECT_THAT(
            run(select({kCustomers, kOrders}, {{0, "name"}},
                       is(column(0, "key"), kEqual,
                          subquery(column(1, "cust"), orders_where(1, is(column(1, "qty"), kEqual, constant(qty))))))),
            ElementsAreArray(judged))
            << qty;
        // A subquery compared with = gives a single value, so the statement has one marker for
        // both quantities.
        EXPECT_THAT(database->prepared, statement_of_customers("a.t_key = ?")) << qty;
    }

    // Once the customers are read, the largest order of each is worked out for its row.
    database->prepared.clear();
    // With one table to a statement, customers and orders are read separately, and the subquery
    // can be worked out for each customer read.
    dbs_properties().joined_tables_limit = 1;
    ViewStatement largest =
        select({kCustomers, kOrders, kOrders}, {{0, "name"}, {1, "key"}},
               join(kAnd, of_customer(1),
                    is(column(1, "qty"), kEqual,
                       subquery(column(2, "qty", QpFunction::kMax), orders_where(2, of_customer(2))))));
    EXPECT_THAT(run(std::move(largest)),
                UnorderedElementsAreArray(database->run(
                    "select name, o.key from c, o where o.cust = c.key and o.qty = (select max(qty) from " +
                    all_orders + " where u.cust = c.key)")));
    // The customer's key and the largest quantity, both known by then, are bound as the two
    // markers.
    EXPECT_THAT(database->prepared, Contains("SELECT b.t_key FROM ttdord001100 b  WHERE b.t_cust = ? AND b.t_qty = ?"));
}

TEST_F(Conversation, AnAlternativeToTheCompanySelectionIsNoCompanySelection) {
    qps_query query(nullptr);
    qps_table& table = qs_new_table(query, *dbs_dd_find(kCustomers, 100));
    // The classification needs a table that belongs to a block, so the block is set by hand.
    table.block = &qs_new_block(query, nullptr);
    table.flags |= kTableByCompany;
    qp_operand* company = qp_new_operand(query.arena, kServerCompnrTable, table);
    qp_node* selection = qp_new_leaf(query.arena, {company, nullptr, kCompnr});
    qp_node* constant = qp_new_leaf(query.arena, {nullptr, nullptr, kEqual});
    selection->next = constant;
    // With OR, a row of another company may still pass through the second alternative. The company
    // condition then narrows nothing, and the table must be scanned.
    selection->connective = constant->connective = QpConnective::kOr;
    Conditions conditions{qp_wrap_node(query.arena, selection)};
    qs_classify_chain(conditions, table);
    EXPECT_EQ(conditions.front()->cost, kCostScan);

    // Cut off from the company condition, the constant one costs nothing of the table, so the scan
    // above came from the company.
    constant->next = nullptr;
    conditions = {qp_wrap_node(query.arena, constant)};
    qs_classify_chain(conditions, table);
    EXPECT_EQ(conditions.front()->cost, kCostKnown);
}

TEST_F(Conversation, TheCompanyNumberNarrowsOnlyWhatAnIndexWould) {
    qps_query query(nullptr);
    qps_table& table = qs_new_table(query, *dbs_dd_find(kCustomers, 100));
    table.block = &qs_new_block(query, nullptr);
    table.flags |= kTableByCompany;
    // Only equality picks out companies. Its negations leave nearly all of them to be read, and so
    // they count as a scan; the reference operators have a class of their own.
    const std::pair<QpCode, CostClass> cases[] = {
        {kEqual, kCostCompany}, {kNotEqual, kCostScan},     {kNotBetween, kCostScan},
        {kNotIn, kCostScan},    {kRefSkip, kCostReference}, {kRefClearUnref, kCostReference},
    };
    for (const auto& [op, cost] : cases) {
        qp_operand* company = qp_new_operand(query.arena, kServerCompnrTable, table);
        Conditions conditions{qp_new_leaf(query.arena, {company, nullptr, op})};
        qs_classify_chain(conditions, table);
        EXPECT_EQ(conditions.front()->cost, cost) << to_int(op);
    }
}

TEST_F(Conversation, AConditionCostsWhatItsOperandsNeedOfTheTable) {
    qps_query query(nullptr);
    qps_block& block = qs_new_block(query, nullptr);
    const auto table = [&](const char* name, uint32_t flags) -> qps_table& {
        qps_table& added = qs_new_table(query, *dbs_dd_find(name, 100));
        added.block = &block;
        added.flags |= flags;
        return added;
    };
    // All conditions are classified for own. Beside is read together with it, placed has its row
    // already, and later comes after it, so its columns have no values yet.
    qps_table& own = table(kCustomers, 0);
    qps_table& beside = table(kOrders, kTableInSet);
    qps_table& placed = table(kOrders, kTablePlaced);
    qps_table& later = table(kOrders, 0);
    qp_arena& arena = query.arena;
    const auto of = [&](qps_table& of_table, const char* name) {
        return qs_column_operand(arena, qs_table_use_column(arena, of_table, dbs_dd_find_column(*of_table.dd, name)));
    };
    const auto one = [&] { return qp_new_constant(arena, qp_value::of(1)); };
    const auto list = [&](qp_operand* first, qp_operand* second) {
        return qp_new_combined(arena, kServerCombined, {first, second});
    };
    // A column within an expression can no longer be looked up by an index, even if it is a key.
    const auto plus_one = [&](qp_operand* operand) {
        return qp_new_subexpr(arena, kAdd, {operand, one()}, QpType::kNumber);
    };
    // A key lookup needs a key column of the set on one side and a known value on the other. So
    // own.key = placed.cust is a lookup, but own.key = beside.cust is a scan, since neither side
    // is known. Anything that needs later has to wait. The arithmetic hurts only on the side
    // searched: placed.key + 1 = own.key is still a lookup.
    const std::tuple<qp_operand*, QpCode, qp_operand*, CostClass> cases[] = {
        {of(own, "key"), kEqual, one(), kCostUniqueKey},
        {of(own, "key"), kNotEqual, one(), kCostScan},
        {of(own, "name"), kEqual, one(), kCostScan},
        {of(own, "key"), kEqual, of(placed, "cust"), kCostUniqueKey},
        {of(own, "key"), kEqual, of(beside, "cust"), kCostScan},
        {of(own, "key"), kEqual, of(later, "cust"), kCostLater},
        {of(beside, "cust"), kEqual, one(), kCostUniqueKey},
        {list(of(beside, "cust"), of(beside, "qty")), kEqual, list(one(), one()), kCostUniqueKey},
        {list(of(later, "cust"), of(later, "qty")), kEqual, list(one(), one()), kCostLater},
        {plus_one(of(own, "key")), kEqual, one(), kCostScan},
        {plus_one(of(placed, "key")), kEqual, of(own, "key"), kCostUniqueKey},
        {plus_one(of(later, "key")), kEqual, one(), kCostLater},
        {of(own, "key"), kRefSkip, of(placed, "cust"), kCostReference},
        {one(), kEqual, one(), kCostKnown},
    };
    // The operands have no text to show, so a failure is reported by its position in the list.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& [first, op, second, cost] = cases[i];
        Conditions conditions{qp_new_leaf(arena, {first, second, op})};
        qs_classify_chain(conditions, own);
        EXPECT_EQ(conditions.front()->cost, cost) << "case " << i;
    }

    // A chain of the costs of its members, which it sorts.
    const auto leaf = [&](qp_operand* first, qp_operand* second) {
        return qp_new_leaf(arena, {first, second, kEqual});
    };
    // Gives each member the connective and links it to the next one; the last gets a null. The
    // list must not be empty, as front() is called on it.
    const auto chain = [&](QpConnective connective, std::vector<qp_node*> members) {
        for (size_t i = 0; i < members.size(); ++i) {
            members[i]->connective = connective;
            members[i]->next = i + 1 < members.size() ? members[i + 1] : nullptr;
        }
        return qp_wrap_node(arena, members.front());
    };
    using enum QpConnective;
    // An OR is a lookup only if every alternative is one; a constant alternative could let all
    // rows through, so it makes a scan. An AND takes its best member: scan, known and unique key
    // together give unique key. One member that needs a later table makes the whole chain wait.
    const std::pair<qp_node*, CostClass> chains[] = {
        {chain(kOr, {leaf(of(own, "key"), one()), leaf(one(), one())}), kCostScan},
        {chain(kOr, {leaf(of(own, "key"), one()), leaf(of(own, "key"), one())}), kCostUniqueKey},
        {chain(kOr, {leaf(of(own, "name"), one()), leaf(of(own, "key"), one())}), kCostScan},
        {chain(kAnd, {leaf(of(own, "name"), one()), leaf(one(), one()), leaf(of(own, "key"), one())}), kCostUniqueKey},
        {chain(kAnd, {leaf(of(own, "key"), one()), leaf(of(later, "key"), one())}), kCostLater},
        {chain(kAnd, {leaf(one(), one()), leaf(one(), one())}), kCostKnown},
    };
    for (size_t i = 0; i < std::size(chains); ++i) {
        Conditions conditions{chains[i].first};
        qs_classify_chain(conditions, own);
        EXPECT_EQ(conditions.front()->cost, chains[i].second) << "chain " << i;
    }
}

TEST_F(Conversation, AnUnreadableRequestIsAnsweredAndEndsIt) {
    // The byte added behind the valid beginning cannot be read as part of a request.
    std::string request = request_bytes(SqlViewRequest{0, s_id}) + '\x63';
    const StreamPtr out = smemopen("w");
    EXPECT_FALSE(dbs_dispatch_request(*smemopen_fixed(request, "r"), *out));
    // The answer starts with bytes of the size of a view id, which are cut off before the rest is
    // read as an answer.
    std::string answer(smem_contents(*out)->substr(sizeof view_id));
    const ViewAnswer unreadable = qp_oper_receive_row(*smemopen_fixed(answer, "r"), nullptr).value();
    EXPECT_EQ(unreadable.error_number, E_QDM_WRONG_VERSION);
    EXPECT_EQ(unreadable.error_text, "Version of client versus server not correct");
    // The same must hold with an attached session, again with a byte that cannot be read.
    EXPECT_FALSE(exchange(request_bytes(SqlViewRequest{s_id, s_id}) + '\xce'));
}

TEST_F(Conversation, TheDatabaseChangesRowsWithOneStatement) {
    using enum ViewStatement::Kind;
    const auto of_customer = [] { return is(column(0, "cust"), kEqual, hostvar(0)); };
    EXPECT_EQ(execute(with_hostvar(qp_value::of(1), start(change(kUpdate, of_customer())))), 0);
    // Customer 7 has no orders: changing no row is reported as an error, yet the statement can be
    // executed again for customer 9.
    EXPECT_EQ(execute(with_hostvar(qp_value::of(7))), E_QDM_NO_RECORD);
    EXPECT_EQ(execute(with_hostvar(qp_value::of(9))), 0);
    EXPECT_THAT(database->run("select key from o where qty = 99"), ElementsAre("10", "11", "13"));
    // Three executions, one of them without rows, took one preparation. The other company below
    // needs a second, as its table has another name.
    EXPECT_THAT(database->prepared, SizeIs(1));
    ViewRequest elsewhere = with_hostvar(qp_value::of(1));
    elsewhere.compnr = 300;
    EXPECT_EQ(execute(std::move(elsewhere)), 0);
    EXPECT_THAT(database->prepared, SizeIs(2));
    EXPECT_THAT(database->run("select t_key from ttdord001300 where t_qty = 99"), ElementsAre("20"));

    // Two companies are two tables, which one statement cannot change. The same holds for the
    // condition below that the driver would have to judge itself. A single company, given as a
    // number, can be sent to the database.
    ViewRequest refused = start(change(kDelete, in_companies(0, constant("100,300"))));
    refused.command = ViewRequest::Command::kExecute;
    const ViewAnswer answer = ask(refused);
    EXPECT_EQ(answer.error_number, E_QDM_ILLEGAL_STATE);
    EXPECT_EQ(answer.error_text, "Update queries handled by driver are not supported");
    EXPECT_EQ(execute(start(change(kDelete, is(column(0, "key"), kLike, constant("1"))))), E_QDM_ILLEGAL_STATE);
    EXPECT_EQ(execute(start(change(kDelete, in_companies(0, constant(300))))), 0);
    // The seven orders of company 100 show that the refused deletes changed nothing.
    EXPECT_THAT(database->run("select count(*) from o union all select count(*) from ttdord001300"),
                ElementsAre("7", "0"));
}

TEST_F(Conversation, AnEmptyRequestAnswersNoTokenAndABreakGoesOnPastAnIdOfNoQuery) {
    const std::string log = start_log();
    // A view id is given out even though no statement came with the request; the fault itself is
    // seen in the log.
    ask(ViewRequest{});
    EXPECT_NE(view_id, 0);
    EXPECT_THAT(tarv::test::read_file(log), HasSubstr("Illegal condition at qs_parse"));

    ViewStatement statement = orders_where(is(column(0, "cust"), kEqual, constant(2)));
    statement.rds_full = 1;
    EXPECT_EQ(ask(start(std::move(statement))).kind, Kind::kMoreRows);
    EXPECT_THAT(rows, ElementsAre("12"));
    ViewRequest request;
    // The session's id is no query's. It stands first, so the view is broken only if the loop goes
    // on past it.
    request.breaks = {static_cast<uint32_t>(s_id), static_cast<uint32_t>(view_id)};
    ask(request);
    // After the break the query starts over, so order 12 comes a second time.
    EXPECT_THAT(fetch_all(), ElementsAre("12", "15", "16"));
}

TEST_F(Conversation, AChangeThatWasNeverExecutedIsFreedWhenItIsClosed) {
    ViewRequest described = start(change(ViewStatement::Kind::kDelete, is(column(0, "cust"), kEqual, constant(1))));
    // The change is only described, so the query exists without ever having had an execution to
    // end.
    described.command = ViewRequest::Command::kNone;
    ask(described);
    ASSERT_NE(dbs_get_server().ids.find<qps_query>(view_id), nullptr);
    ViewRequest close;
    close.closes = {static_cast<uint32_t>(view_id)};
    ask(close);
    // The close has to free it all the same, and the seven orders show that closing did not
    // execute it.
    EXPECT_EQ(dbs_get_server().ids.find<qps_query>(view_id), nullptr);
    EXPECT_THAT(database->run("select count(*) from o"), ElementsAre("7"));
}

TEST_F(Conversation, AReadOnlyTransactionChangesNoRows) {
    ASSERT_EQ(command(D_READONLY), 0);
    EXPECT_EQ(execute(start(change(ViewStatement::Kind::kUpdate, is(column(0, "cust"), kEqual, constant(1))))),
              E_QDM_READ_ONLY);
    // The refusal comes before the statement is prepared, so the database sees nothing of it.
    EXPECT_THAT(database->prepared, IsEmpty());
    EXPECT_THAT(database->run("select key from o where qty = 99"), IsEmpty());
}

TEST_F(Conversation, AChangeWhoseCursorCannotBeBrokenIsNotExecutedAgain) {
    EXPECT_EQ(execute(with_hostvar(qp_value::of(1), start(change(ViewStatement::Kind::kUpdate,
                                                                 is(column(0, "cust"), kEqual, hostvar(0)))))),
              0);
    // Makes the test database fail when a cursor is broken.
    database->break_error = E_QDM_BAD_CURSOR;
    EXPECT_EQ(execute(broken(with_hostvar(qp_value::of(2)))), E_QDM_BAD_CURSOR);
    database->break_error = 0;
    // The failure lasts: even when breaking would work again, the statement is not run. Customer
    // 2's orders stay as they were, which the last check shows.
    EXPECT_EQ(execute(with_hostvar(qp_value::of(2))), E_QDM_SQL);
    EXPECT_THAT(database->run("select key from o where qty = 99"), ElementsAre("10", "11"));
}

TEST_F(Conversation, OnlyRowsThatARoleMayChangeAreChanged) {
    using enum ViewStatement::Kind;
    // Roles count for a user of this type; a user of type S, as in a later test, may change every
    // row whatever the roles say.
    user_record().usertype = 'N';
    call(PermissionRequest{
        {{"reader", {{{"td:*", kPermRead, ""}}}}, {"clerk", {{{"tdord001:*c", kPermModify, "cust = 1"}}}}}});
    const auto all = [] { return is(column(0, "key"), kGreater, constant(0)); };
    // The request asks for all orders, and the condition of the clerk's role is added to it, so
    // only orders 10 and 11 of customer 1 change.
    EXPECT_EQ(execute(start(change(kUpdate, all()))), 0);
    EXPECT_THAT(database->run("select key from o where qty = 99"), ElementsAre("10", "11"));
    // Modify does not include delete, so nothing is left that the statement may do.
    EXPECT_EQ(execute(start(change(kDelete, all()))), E_QDM_PERMISSION);
}

TEST_F(Conversation, AConditionThatBuildsNoTreeIsASyntaxErrorOfItsRole) {
    qp_arena arena{"roles"};
    auto& table = *arena.make<qps_table>();
    table.name = "tdord001";
    const al_role_perm entry{kPermRead, kNoCompnr, std::make_shared<RoleCondition>("1"), "tdord001:*c"};
    // Once without and once with an older error in dbs_errno. Both times the syntax error must be
    // what the caller finds.
    for (const int32_t earlier : {0, static_cast<int32_t>(E_QDM_MEMORY)}) {
        dbs_errno = earlier;
        EXPECT_EQ(qs_perm_convert_condition(table, entry, false), nullptr);
        EXPECT_EQ(dbs_errno, E_QDM_SQL_SYNTAX) << "an earlier " << earlier << " is not this tree's";
    }
    const std::string logs = environment.logs();
    const std::string line = "Bad expression syntax in role tdord001:*c : [1]";
    const size_t first = logs.find(line);
    ASSERT_NE(first, std::string::npos);
    // The search goes on behind the first find, as one line alone would mean that one of the two
    // rounds logged nothing.
    EXPECT_NE(logs.find(line, first + line.size()), std::string::npos) << "logged both times";
}

TEST_F(Conversation, AChangeThatTheRolesRestrictOrLetDependOnTheCompanyIsRefused) {
    using enum ViewStatement::Kind;
    struct Refused {
        std::vector<PermissionRequest::Group> groups;
        int32_t error;
        const char* text;
    };
    // Without a right to modify the answer is a permission error. Where the right depends on the
    // row's role conditions or on the company, the driver would have to judge each row, which it
    // does not do for changes.
    const Refused cases[] = {
        {{{{"tdord001:*", kPermRead, ""}}}, E_QDM_PERMISSION, "No permission to execute SQL statement"},
        {{{{"tdord001:*c", kPermModify, "cust = 1"}, {"tdord001:*c", kPermRead, ""}}},
         E_QDM_ILLEGAL_STATE,
         "Update queries handled by driver are not supported"},
        {{{{"tdord001:100", kPermModify, ""}}},
         E_QDM_ILLEGAL_STATE,
         "Update queries handled by driver are not supported"},
    };
    const auto all = [] { return is(column(0, "key"), kGreater, constant(0)); };
    for (const Refused& c : cases) {
        // Roles of the case before must not add to those of the next one.
        dbs_forget_roles();
        user_record().usertype = 'N';
        call(PermissionRequest{{{"clerk", c.groups}}});
        ViewRequest request = start(change(kUpdate, all()));
        request.command = ViewRequest::Command::kExecute;
        const ViewAnswer answer = ask(request);
        EXPECT_EQ(answer.error_number, c.error) << c.text;
        EXPECT_EQ(answer.error_text, c.text);
        EXPECT_THAT(database->run("select key from o where qty = 99"), IsEmpty()) << c.text;
    }
    user_record().usertype = 'S';
    // The roles of the last case are still loaded, but they do not bind a user of this type.
    EXPECT_EQ(execute(start(change(kUpdate, all()))), 0);
    EXPECT_THAT(database->run("select key from o where qty = 99"), SizeIs(7));
}

TEST_F(Conversation, TheRowActionsFindChildrenWhateverTheRoles) {
    user_record().usertype = 'N';
    dbs_dd& orders = *dbs_dd_get(kOrders, 100);
    const dbs_column* customer = dbs_dd_find_column(orders, "cust");
    int32_t id = 0;
    // A new query gets its id here. The calls below use that id, and the query can be bound and
    // executed again for each company.
    qps_query& query = *get_qps_top(id, s_id);
    ASSERT_TRUE(qs_build_table_query(query, orders, KeyOutput::kWholeKey));
    ASSERT_TRUE(qs_add_key_condition(query, {&customer, 1}));

    const auto children = [&](int compnr) {
        // The parent's key is customer 1 as four big-endian bytes; the length is given because of
        // the zero bytes. The string must be bound before the fetches, which write the child's key
        // into it.
        std::string key("\0\0\0\1", 4);
        std::vector<int32_t> found;
        EXPECT_TRUE(qs_bind(id, key));
        EXPECT_TRUE(qs_exec(id, compnr));
        DbStatus fetched;
        while ((fetched = qs_fetch(id, key))) found.push_back(get_integer(QDM_LONG, key));
        // The error that ends the loop is recorded, then that of one more fetch, so each list ends
        // with the same error twice.
        found.push_back(fetched.error());
        found.push_back(qs_fetch(id, key).error());
        return found;
    };
    // A fetch after the last row, or after a failure, fails as the one before.
    EXPECT_THAT(children(100), ElementsAre(10, 11, E_QDM_END_OF_FILE, E_QDM_END_OF_FILE));
    // Executing for a company without the table still succeeds; the first fetch reports the
    // failure.
    EXPECT_THAT(children(400), ElementsAre(E_QDM_NO_TABLE, E_QDM_NO_TABLE));
    EXPECT_THAT(children(300), ElementsAre(20, E_QDM_END_OF_FILE, E_QDM_END_OF_FILE));
}

TEST_F(Conversation, TheLogShowsThePlan) {
    const std::string log = start_log();
    ViewStatement statement =
        select({kOrders, kCustomers, kOrders}, {{1, "name"}, {0, "", QpFunction::kCount}},
               join(kAnd, in_companies(0, constant("100,300")), is(column(1, "key"), kRefClearUnref, column(0, "cust")),
                    is(column(0, "qty"), kIn, subquery(column(2, "qty"), {}))));
    // Groups by the first output, the customer's name.
    statement.block.group_by = {0};
    EXPECT_THAT(run(std::move(statement)), SizeIs(4));
    const std::string text = tarv::test::read_file(log);
    for (const char* line :
         {"Generated Query Execution Tree:\n", "Table View on 'tdord001'\n", "Compnr of tdord001\n",
          "GROUP BY handled at top level view.\n", "      Table tccom001 (alias b)\n", " flag 0100010\n",
          " flag 04002\n", "sid 1 flag 1044 (QID : 0)\n", "Total Set will be prepared before returning any result\n"}) {
        EXPECT_THAT(text, HasSubstr(line));
    }
    // The statement's split, and what it selects for the block and for the driver's own conditions.
    EXPECT_THAT(text, testing::ContainsRegex("Before DB_EXPR\n   \\[[0-9]+\\]  flag 011 cost 1 "));
    EXPECT_THAT(text, testing::ContainsRegex("In DB_EXPR\n   \\[[0-9]+\\]  flag 011 cost 6 "));
    EXPECT_THAT(text, testing::ContainsRegex("After DB_EXPR\nExt Outcols for 0x[0-9a-f]+\n   tccom001\\(b\\)\\.name\n"
                                             "Int Outcols for 0x[0-9a-f]+\n   tdord001\\(a\\)\\.cust\n"
                                             "Cmp Outcols for 0x[0-9a-f]+\n"));
}

TEST_F(Conversation, TheLogShowsWhichCompaniesAreRead) {
    const std::string log = start_log();
    // Neither alternative can select the company of the orders, since one needs the customers.
    auto either = join(kOr, join(kAnd, in_companies(0, constant("100")), is(column(0, "key"), kEqual, constant(12))),
                       join(kAnd, in_companies(0, constant(300)), is(column(1, "name"), kEqual, constant("cy"))));
    ViewRequest request = start(select({kOrders, kCustomers}, {{0, "qty"}},
                                       join(kAnd, is(column(0, "cust"), kEqual, column(1, "key")), std::move(either))));
    // Company 100 is asked for by the first alternative but is not allowed, so only company 300
    // can give a row. The log must show both decisions.
    request.allowed_compnrs = {300};
    EXPECT_THAT(fetch_all(std::move(request)), ElementsAre("6"));
    // Here every path selects the company by a variable, so the selection can be worked out before
    // reading; company 300 has an order 10 of its own.
    request = start(orders_where(join(kAnd, in_companies(0, hostvar(0)), is(column(0, "key"), kEqual, constant(10)))));
    EXPECT_THAT(fetch_all(with_hostvar(qp_value::of(300), std::move(request))), ElementsAre("10"));
    const std::string text = tarv::test::read_file(log);
    for (const char* line :
         {"Evaluated CompnrSet in make_fts_srch_with_compnr() for tdord001\n", "NonAllowedCompnr 100 for tdord001\n",
          "AllowedCompnr 300 for tdord001\n", "Pruned company number expressions\n"}) {
        EXPECT_THAT(text, HasSubstr(line));
    }
}

TEST_F(Conversation, EveryTableOfAQueryHasAnAliasOfItsOwnHoweverManyThereAre) {
    constexpr size_t kTables = 300;
    int32_t id = 0;
    qps_query& query = *get_qps_top(id, s_id);
    dbs_dd& orders = *dbs_dd_get(kOrders, 100);
    std::set<std::string> aliases;
    // The set drops duplicates, so its size equals the number of tables only if all aliases
    // differ.
    for (size_t i = 0; i < kTables; ++i) aliases.insert(qs_new_table(query, orders).alias);
    EXPECT_EQ(aliases.size(), kTables);
    const auto alias = [&](size_t i) { return query.tables[i]->alias; };
    // There are 26 single letters, then 26 times 10 of a letter with a digit, which makes 286 and
    // ends with z9 at index 285. From there on an alias is t with the position counted from one:
    // index 286 gives t287.
    EXPECT_THAT((std::vector{alias(0), alias(25), alias(26), alias(285), alias(286), alias(299)}),
                ElementsAre("a", "z", "a0", "z9", "t287", "t300"));
}

TEST_F(Conversation, AViewOfNoOneTableIsDumpedAsSuch) {
    const std::string log = start_log();
    qp_arena arena{"views"};
    // The view is made with no table, so the dump cannot name one and has to say so.
    qp_dump_plan(qp_view_leaf(arena, qp_new_view(arena, nullptr, {qp_new_leaf(arena)})), nullptr, kDumpChain, 0);
    EXPECT_THAT(tarv::test::read_file(log), HasSubstr("   Table(s) View\n      Expression:\n"));
}

TEST_F(Conversation, APlanIsDumpedAlongItsChainOrInTheOrderOfEvaluation) {
    qp_arena arena{"plans"};
    const auto leaf = [&](int value) {
        return qp_new_leaf(arena, {qp_new_constant(arena, qp_value::of(value)), nullptr, kEqual});
    };
    // The plan is 1 AND (2 OR 3) AND (4 AND 5) AND 6. A wrapped node stands for a chain in
    // brackets, and only the outer chain is linked through it.
    qp_node* first = leaf(1);
    qp_node* either = leaf(2);
    either->next = leaf(3);
    either->connective = either->next->connective = QpConnective::kOr;
    qp_node* both = leaf(4);
    both->next = leaf(5);
    first->next = qp_wrap_node(arena, either);
    first->next->next = qp_wrap_node(arena, both);
    first->next->next->next = leaf(6);
    // Works out next_eval, the node to go on with once a condition holds. Unlike next, it leads
    // out of a nested chain: the last alternative has no next but goes on to the bracket with 4
    // and 5.
    qp_set_next_eval(first, nullptr);
    // Node ids count for the process.
    for (int16_t id = 0; qp_node * node : {first, either, either->next, both, both->next, first->next,
                                           first->next->next, first->next->next->next}) {
        node->id = id++;
    }

    const std::string log = start_log();
    // The last mode is none of the known ones and must be reported in the log instead of being
    // followed.
    for (const QpDumpMode mode : {kDumpChain, kDumpEvaluation, kDumpOneNode, static_cast<QpDumpMode>(3)}) {
        qp_log(0, "mode %d\n", mode);
        qp_dump_plan(first, nullptr, mode, 0);
    }
    const std::string text = tarv::test::read_file(log);
    const auto walk = [&](int mode) {
        const size_t begin = text.find(formatted("mode %d\n", mode));
        // A part reaches from its heading to the next one. For the last mode nothing is found, and
        // the huge length that results takes the rest of the text.
        return text.substr(begin, text.find("mode ", begin + 1) - begin);
    };
    const auto times = [](const std::string& text, const std::string& part) {
        size_t count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
        return count;
    };
    const std::string second_alternative = "   OR (012)\n   [2]  flag 012 cost 0 next_eval 6 next -1\n";
    const std::string nested = "[6]  flag 01 cost 0 next_eval -1 next 7\n";
    EXPECT_THAT(walk(0), AllOf(HasSubstr(second_alternative), HasSubstr("   Operand2:  --\nAND (01)\n" + nested),
                               HasSubstr("   AND (011)\n   [4]  flag 011 cost 0 next_eval 7 next -1\n"),
                               HasSubstr("\nAND (011)\n[7]  flag 011 cost 0 next_eval -1 next -1\n")));

    // What follows the OR is shown under each alternative, and not again after them.
    const std::string evaluation = walk(1);
    EXPECT_THAT(evaluation, HasSubstr(second_alternative));
    // The order of evaluation splits at the OR, so what follows appears twice, indented under its
    // alternative. The missing copy without indentation shows that it is not repeated after them.
    EXPECT_EQ(times(evaluation, "\n      " + nested), 2U);
    EXPECT_EQ(times(evaluation, "\n         AND (011)\n         [7]  flag 011"), 2U);
    EXPECT_THAT(evaluation, Not(HasSubstr("\n" + nested)));

    // One node means the first alone; its nested neighbour must not appear.
    EXPECT_THAT(walk(2), AllOf(HasSubstr("[0]  flag 011"), Not(HasSubstr("[5]"))));
    EXPECT_THAT(walk(3), HasSubstr("Illegal condition at qp_dump:196"));
}

TEST_F(Conversation, EachKindOfOperandIsDumpedInItsOwnWay) {
    qp_arena arena{"operands"};
    auto& table = *arena.make<qps_table>();
    table.name = "tdord001";
    table.alias = "a";
    auto& maximum = *arena.make<qps_column>();
    maximum.table = &table;
    maximum.function = QpFunction::kMax;
    qps_permission permission(table);
    qps_query query(nullptr);
    qps_block block(query, nullptr);
    qps_search search(block, {&table}, nullptr);
    qps_holder holder;
    qps_bind_var& nested = holder.variable(arena, nullptr);
    // The source of this variable is itself a bound operand, for which the dump has no form of its
    // own.
    nested.source = qs_bind_operand(arena, holder);
    // The same operand is used in two cases, since its dump depends on the operator: as a
    // permission check it is shown with its table and companies, otherwise only by its expression.
    qp_operand* check = qp_new_operand(arena, kPermissionCheck, permission);
    const struct {
        qp_operand* operand;
        std::string dump;
        QpCode op = kEqual;
        qp_operand* second = nullptr;
    } kCases[] = {
        {qp_new_operand(arena, kPermissionData, permission), "Operand1: Operator: "},
        {qp_new_operand(arena, kServerHaving, maximum), "Operand1:    tdord001(a).*\n"},
        {qp_new_operand(arena, kTableView, qp_new_view(arena, &table, {})),
         "Operand1:    Table View on 'tdord001'\n      Expression:\nOperator: DBView\nOperand2:  --\n", kDbView},
        {qp_new_operand(arena, kDbSearch, search),
         "Operand1: Illegal condition at qp_dump:%d\n   DbExpr:\n      Tables:\n         tdord001 (a) dep 0 flag 00\n"},
        {qp_new_operand(arena, kBindVar, nested), "Operand1: Illegal condition at qp_dump:%d\nOperator: "},
        {check, "Operand1:    No Expression\nOperator: "},
        {check,
         "Operand1: QpsPermCheck\n   No Expression\nOperator: QpsPermOper\nOperand2: QpsPermData\n"
         "   table  : tdord001 (a)\n   pcompnr: -1, lcompnr: -1\n",
         kPermissionOper, qp_new_operand(arena, kPermissionData, permission)},
    };
    const std::string log = start_log();
    // Illegal conditions must go to the log alone, so standard error is caught and has to stay
    // empty.
    testing::internal::CaptureStderr();
    for (size_t i = 0; const auto& [operand, dump, op, second] : kCases) {
        qp_log(0, "case %zu\n", i++);
        qp_dump_condition({operand, second, op}, 0);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    const std::string text = tarv::test::read_file(log);
    for (size_t i = 0; const auto& [operand, dump, op, second] : kCases) {
        const std::string heading = formatted("case %zu\n", i++);
        const size_t begin = text.find(heading) + heading.size();
        // The search starts behind the heading, so the part ends before the next case.
        std::string part = text.substr(begin, text.find("case ", begin) - begin);
        // The line of an illegal condition is the dump's own.
        if (const size_t line = part.find("qp_dump:"); line != std::string::npos) {
            // What follows the eight characters of "qp_dump:" up to the end of the line is
            // replaced, so the expected texts need not change whenever the dump does.
            part.replace(line + 8, part.find('\n', line) - line - 8, "%d");
        }
        EXPECT_THAT(part, StartsWith(dump)) << heading;
    }
}

TEST_F(Conversation, TheTraceGoesToTheLogUnderItsOwnBitAndALineIsCut) {
    const std::string log = start_log();
    // The deep level gives a wide indentation, and the text is far longer than a line may be.
    qp_log(50, "%s\n", std::string(20000, 'x').c_str());
    const std::string text = tarv::test::read_file(log);
    const size_t line = text.find(std::string(129, ' ') + 'x');
    ASSERT_NE(line, std::string::npos);
    // Blanks and text together make 10239 characters: 129 blanks and 10110 times x. The min covers
    // a log that ends with the last x, where nothing else is found.
    EXPECT_EQ(std::min(text.find_first_not_of('x', line + 129), text.size()) - line, 10239U);

    // The log is started again with another bit, so it is still written, but not with the traces
    // of the query processor.
    dbs_settings().dbslog = kDbsLogDub;
    ASSERT_EQ(dbs_log_start(), 0);
    EXPECT_THAT(run(select({kCustomers}, {{0, "key"}})), SizeIs(3));
    qp_log(0, "unseen\n");
    EXPECT_THAT(tarv::test::read_file(log), Not(HasSubstr("unseen")));
}

TEST_F(Conversation, ThePlanShowsTheStatementOfEachAlternative) {
    const std::string log = start_log();
    // Narrowed to the plan after start_log() has set all bits, so that no other trace comes
    // between the lines compared.
    TT_SQL_TRACE = kQpTraceDriverPlan;
    const auto branch = [](const char* companies, const char* name, int value) {
        return join(kAnd, in_companies(0, constant(companies)), is(column(0, name), kEqual, constant(value)));
    };
    ViewRequest request =
        start(select({kOrders}, {{0, "key"}}, join(kOr, branch("100", "key", 10), branch("300", "cust", 1))));
    request.row_limit = 5;
    EXPECT_THAT(fetch_all(std::move(request)), UnorderedElementsAre("10", "20"));
    const std::string text = tarv::test::read_file(log);
    const std::string entry = "   SQL SELECT expression on Tables:\n      Table tdord001 (alias a)\n";
    // Each company's alternative has a statement of its own, so the entry appears twice in a row.
    // The limit of 5 follows once, as it holds for the view and not for each statement.
    EXPECT_THAT(text, HasSubstr(entry + entry + "   Table view will return at most 5 rows\n"));
}

TEST_F(Conversation, TheEvaluationTraceShowsEachGeneratingStepAtEachRow) {
    const std::string log = start_log();
    TT_SQL_TRACE = kQpTraceEvaluation;
    EXPECT_THAT(run(select({kCustomers}, {{0, "key"}})), SizeIs(3));
    // The view and the search within it, at each of the three rows and at the end of them.
    const std::string text = tarv::test::read_file(log);
    for (const std::string_view step : {"\nOperator: DBView\n", "\n   DbExpr:\n"}) {
        // Three customers and the attempt that finds no more make four for each step. A step
        // evaluated twice for a row, or left out at the end, would change the number.
        size_t shown = 0;
        for (size_t at = text.find(step); at != std::string::npos; at = text.find(step, at + 1)) ++shown;
        EXPECT_EQ(shown, 4U) << step;
    }
}

TEST_F(Conversation, TheTraceFlagsComeFromTheResourceAtTheAttachAndWhenItChanges) {
    const std::string log = start_log();
    dbs_settings().tt_sql_trace = 0;
    // Takes the flags from the resource, which clears the bits that start_log() had set; the query
    // below then leaves no trace.
    qs_trace_init();
    EXPECT_EQ(TT_SQL_TRACE, 0U);
    EXPECT_THAT(run(select({kCustomers}, {{0, "key"}})), SizeIs(3));
    EXPECT_THAT(tarv::test::read_file(log), Not(HasSubstr("(T200)")));

    // The value is read as octal because of its leading zero. The command takes effect at once,
    // without a new attach, and the log states the new flags.
    ASSERT_EQ(dbs_res_command("TT_SQL_TRACE=040000"), 0);
    EXPECT_EQ(TT_SQL_TRACE, 040000U);
    EXPECT_THAT(run(select({kCustomers}, {{0, "key"}})), SizeIs(3));
    const std::string text = tarv::test::read_file(log);
    EXPECT_THAT(text, HasSubstr("Server Tracing on: TT_SQL_TRACE = 040000\n"));
    EXPECT_THAT(text, HasSubstr("\n(T200)DBV_SEND_SEL_STATEMENT "));
}

}  // namespace
}  // namespace tarv::driver::test

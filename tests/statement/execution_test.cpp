// What random queries do not reach: repeated executions, retries, companies, changes and large results.

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "db/client/sessions.h"
#include "db/query/diagnostics.h"
#include "statement/fixture.h"

namespace tarv {
namespace {

using testing::UnorderedElementsAreArray;

// Runs statements through sql_exec and sql_fetch over small tables and compares the rows as texts.
// The table definitions given at log on decide whether two tables share a driver, which settles
// how much of a query the engine does itself.
class Execution : public StatementFixture {
protected:
    // Customers a and b are of kind 1 and c of kind 2. Customer b has two orders, c has none, and
    // order 4 names a customer that does not exist; the tests below count on each of these.
    void create_customers_and_orders(const char* table_definitions) {
        log_on(table_definitions);
        create("tccom001", {{"a", "ann", "1", "1.25"}, {"b", "bob", "1", "1.5"}, {"c", "carl", "2", "1.75"}});
        create("tcsls001", {{"1", "a"}, {"2", "b"}, {"3", "b"}, {"4", "gone"}});
    }
};

TEST_F(Execution, EachExecutionSeesTheCurrentVariables) {
    create_customers_and_orders(kTwoDrivers);
    // The variable from is used on both tables, which are on different drivers, so a new value has
    // to reach both.
    const SqlHandle statement = parse(
        "select o.orno from tccom001 c, tcsls001 o where c.cuno = o.cuno and c.cuno >= :from and o.cuno >= :from "
        "order by o.orno as set with :rows rows");
    binder.inputs = {{"from", "a"}, {"rows", 2}};
    EXPECT_EQ(execute(statement.get()), (Rows{{"1"}, {"2"}}));
    // Zero rows means no limit: customer b's orders 2 and 3 both come back below.
    binder.inputs = {{"from", "b"}, {"rows", 0}};
    ASSERT_EQ(sql_exec(*statement, kCompany), 0);
    // Leaves the result half read on purpose. The next execution must start again at order 2, not
    // go on with order 3.
    EXPECT_EQ(fetch(*statement, 1), Rows{{"2"}});
    EXPECT_EQ(execute(statement.get()), (Rows{{"2"}, {"3"}}));
    binder.inputs["from"] = "x";
    EXPECT_EQ(execute(statement.get()), Rows{});
}

// Each column of the row that is not there has a filler of its own: marks for a text, zeros for a number.
// An IN subquery on another driver than its query's table is the engine's, and runs at each row that the query reads:
// an order committed between two fetches answers for the rows that come after it.
TEST_F(Execution, AnInSubqueryOnAnotherDriverReadsItsTableAnewForEachRow) {
    create_customers_and_orders(kTwoDrivers);
    // Parsed directly because parse of the fixture passes 0 as the dialect.
    const SqlHandle statement = sql_parse("select cuno from tccom001 where cuno in (select cuno from tcsls001)",
                                          trans_id, kSqlDialectStatement, binder);
    ASSERT_TRUE(statement) << join(binder.errors, "; ");
    ASSERT_EQ(sql_exec(*statement, kCompany), 0);
    // Stops at customer a, so that the order inserted next is committed while the query is still
    // open.
    EXPECT_EQ(fetch(*statement, 1), Rows{{"a"}});

    const qpd_table& orders = *qpd_get_table("tcsls001");
    std::vector<char> row(orders.default_row.begin(), orders.default_row.end());
    // The handle works on the memory of row, so the values stored after the open are the ones that
    // the insert sends. The vector must not be resized while the handle is open.
    dbc_table_handle* handle = qdm_open("tcsls001", kCompany, Row(row).first(orders.int_len), trans_id);
    ASSERT_NE(handle, nullptr);
    store_text(*orders.stored_columns[0], "5", row);
    store_text(*orders.stored_columns[1], "c", row);
    ASSERT_EQ(c_check_command(*handle, DB_INSERT_INTERNAL, 0), 0) << qdm_errno << environment.logs();
    ASSERT_EQ(c_exec_flags(D_COMMIT, trans_id), 0) << qdm_errno << environment.logs();
    c_close_cursor_list(*handle);

    // Customer b had orders from the start; c is found only through the new order 5. Had the
    // subquery's result been kept from the first row, c would be absent.
    EXPECT_EQ(fetch(*statement), (Rows{{"b"}, {"c"}}));
}

TEST_F(Execution, BrokenReferenceIsMarkedAndNamed) {
    create_customers_and_orders(kTwoDrivers);
    const SqlHandle statement =
        parse("select c.cuno, c.limit, c.kind from tcsls001 o, tccom001 c where o.cuno refers to c and o.orno = 4");
    ASSERT_EQ(sql_exec(*statement, kCompany), 0);
    // Asks for a single row, so that no further sql_fetch replaces qdm_errno before it is checked.
    // The fetch itself succeeds although the reference is broken: six marks fill the code, and the
    // numbers are zero.
    EXPECT_EQ(fetch(*statement, 1), (Rows{{"******", "0.0000", "0"}}));
    EXPECT_EQ(qdm_errno, E_QDM_QUERY_REFERENCE);
    EXPECT_EQ(sql_get_error(*statement).text, "tcsls001.cuno");
}

// Goes one row further than it has handled each time and then retries, which must lead back to the
// row after the saved point: handle a, read b ahead, retry, and b comes again.
TEST_F(Execution, RetriesHandleEachRowOnce) {
    create_customers_and_orders(kOneDriver);
    // The limits are all different, while two customers share kind 1, so the second order needs
    // cuno to tell its rows apart.
    for (const char* order : {"limit", "kind desc, cuno"}) {
        const SqlHandle statement =
            parse(formatted("select cuno, kind, limit from tccom001 order by %s with retry", order));
        const Rows all = execute(statement.get());
        Rows handled;
        ASSERT_EQ(sql_exec(*statement, kCompany), 0);
        // The bound lets one row too many through and then stops, so a retry that kept returning
        // the same row would fail the comparison instead of looping for ever.
        while (handled.size() <= all.size() && sql_fetch(*statement) == 0) {
            handled.push_back(binder.row);
            sql_save_retry_values(*statement);
            // Moves past the saved point. After the last row this finds nothing, and its result is
            // ignored.
            sql_fetch(*statement);
            // Drops both the handled row, which was copied above, and the one read ahead;
            // otherwise their values would run into the next row.
            binder.row.clear();
            ASSERT_EQ(sql_retry(*statement), 0);
            // Without a new row there is no new retry point.
            sql_save_retry_values(*statement);
            ASSERT_EQ(sql_retry(*statement), 0);
        }
        EXPECT_EQ(handled, all) << order;
        EXPECT_EQ(execute(statement.get()), all);
    }
}

/// What is written to the drivers, one token to a line.
std::string wire_trace;

TEST_F(Execution, ClosedViewsAreToldTheDriverOnceManyHaveGathered) {
    create_customers_and_orders(kOneDriver);
    std::vector<SqlHandle> statements;
    // 130 is two more than the 128 closes that make up a message, so both the full message and the
    // remainder can be seen.
    for (int views = 0; views < 130; ++views) {
        statements.push_back(parse("select cuno from tccom001 where cuno = 'b'"));
        ASSERT_EQ(execute(statements.back().get()), Rows{{"b"}});
    }
    // Tracing starts only now, so the trace holds the closes and not the 130 executions. The
    // writer captures nothing and appends to the shared wire_trace, which a test has to empty
    // itself before it compares positions in it.
    qp_set_trace_writer([](std::string_view text) { wire_trace += text; });
    TT_SQL_TRACE = kQpTraceWire;
    // Destroying the handles is what closes their views.
    statements.clear();
    // Takes the trace and leaves an empty string, so that the select below is traced by itself.
    const std::string on_closing = std::exchange(wire_trace, {});
    EXPECT_EQ(select("select cuno from tccom001 where cuno = 'a'"), Rows{{"a"}});
    TT_SQL_TRACE = 0;
    qp_set_trace_writer(nullptr);

    // The 128th close sends a message of its own, which carries nothing else; the other two wait for the next one.
    const size_t closes = on_closing.find("(t205)DBV_SEND_CLOSE (bu4)128 ");
    ASSERT_NE(closes, std::string::npos) << on_closing;
    // The first token of the whole trace is the close, hence nothing was sent ahead of it.
    EXPECT_EQ(on_closing.find("\n(t"), closes - 1);
    EXPECT_EQ(on_closing.substr(on_closing.find("\n(t", closes), 25), "\n(t206)DBV_SEND_END_MSG ");
    EXPECT_EQ(on_closing.find("(t205)", closes + 1), std::string::npos);
    // The select's message begins with the two closes left over from 130 - 128, ahead of its own
    // tokens.
    EXPECT_EQ(wire_trace.substr(wire_trace.find("\n(t") + 1, 28), "(t205)DBV_SEND_CLOSE (bu4)2 ");
}

// Compares what an execution sends for its variables after the first one has already sent them
// all.
TEST_F(Execution, OnlyChangedVariablesAreSentAgain) {
    create_customers_and_orders(kOneDriver);
    const SqlHandle statement = parse("select cuno from tccom001 where cuno >= :from and kind = :kind");
    binder.inputs = {{"from", "b"}, {"kind", 1}};
    // The first execution runs untraced. It gives the driver both values, against which the later
    // ones are compared.
    ASSERT_EQ(execute(statement.get()), Rows{{"b"}});
    qp_set_trace_writer([](std::string_view text) { wire_trace += text; });
    TT_SQL_TRACE = kQpTraceWire;
    std::vector<std::string> sent;
    // Kind 1 repeats the values of the first execution, so no variables may be sent; kind 2
    // changes one of the two.
    for (const int32_t kind : {1, 2}) {
        binder.inputs["kind"] = kind;
        EXPECT_EQ(execute(statement.get()), Rows{{kind == 1 ? "b" : "c"}});
        const size_t at = wire_trace.find("(t201)");
        // Cuts out the part from the variables' token up to the next (t203) token. An execution
        // that sends no variables is recorded as an empty text.
        sent.push_back(at == std::string::npos ? "" : wire_trace.substr(at, wire_trace.find("\n(t203)", at) - at));
        wire_trace.clear();
    }
    TT_SQL_TRACE = 0;
    qp_set_trace_writer(nullptr);
    // One variable, at its place in the view's list, with its new value.
    EXPECT_THAT(sent, testing::ElementsAre("", testing::MatchesRegex(R"(\(t201\)DBV_SEND_HVARS \(bu1\)1 \(bu1\)[01] )"
                                                                     R"(\s*\(t34\)\S+ \(bu4\)2 )")));
}

// Each batch after the first comes into a set emptied before it is asked for: its trace tells no read position of
// the batch before.
TEST_F(Execution, EachBatchIsTracedAsItCameIntoAnEmptiedSet) {
    // Seven rows are more than the first batch takes: the second one begins with c5, after c0 to
    // c4.
    Rows customers;
    for (int i = 0; i < 7; ++i) customers.push_back({formatted("c%d", i), formatted("name%d", i)});
    log_on(kOneDriver);
    create("tccom001", customers);
    const SqlHandle statement = parse("select cuno from tccom001");
    qp_set_trace_writer([](std::string_view text) { wire_trace += text; });
    TT_SQL_TRACE = kQpTraceWire;
    wire_trace.clear();
    const Rows rows = execute(statement.get());
    TT_SQL_TRACE = 0;
    qp_set_trace_writer(nullptr);
    EXPECT_EQ(rows.size(), 7);
    const size_t second = wire_trace.find("After fetch(2)\n");
    ASSERT_NE(second, std::string::npos) << wire_trace;
    // The 15 characters skipped are the heading that was searched for, and the 27 compared end
    // with the six bytes of the padded code. A read position left from the batch before would
    // stand between them.
    EXPECT_EQ(wire_trace.substr(second + 15, 27), "Info on RDS:\n[str(6)]c5    ");
}

TEST_F(Execution, CompaniesAreReadFromTheirOwnDrivers) {
    // Company 200 has a driver of its own, while 100 and 300 share the other. Both a change of
    // company on one driver and a change of driver are therefore covered.
    log_on(kDriverForEachCompany);
    create("tccom002", {{"a", "in 100"}}, 100);
    create("tccom002", {{"b", "in 200"}}, 200);
    create("tccom002", {{"c", "in 300"}}, 300);
    // These order numbers double as company numbers, so that the queries below can take the
    // company from a column.
    create("tcsls001", {{"200"}, {"300"}});

    // One parsed statement serves three companies; the company is given at execution, not at
    // parsing.
    const SqlHandle plain = parse("select srep, _compnr from tccom002");
    EXPECT_EQ(execute(plain.get(), 100), (Rows{{"a", "100"}}));
    EXPECT_EQ(execute(plain.get(), 200), (Rows{{"b", "200"}}));
    EXPECT_EQ(execute(plain.get(), 300), (Rows{{"c", "300"}}));

    const SqlHandle listed = parse("select srep, _compnr from tccom002 where _compnr = :list order by srep desc");
    // The list is one text in one variable, and a new list needs no new parse. The descending
    // order has to hold across the rows of all companies listed.
    binder.inputs["list"] = "100,300";
    EXPECT_EQ(execute(listed.get()), (Rows{{"c", "300"}, {"a", "100"}}));
    binder.inputs["list"] = "100,200,300";
    EXPECT_EQ(execute(listed.get()), (Rows{{"c", "300"}, {"b", "200"}, {"a", "100"}}));

    EXPECT_EQ(select("select count(*) :n from tccom002 where _compnr in (100, 200, 300)"), Rows{{"3"}});
    // In none of these is there one fixed company to read: it comes from a joined row, from a
    // subquery or from either side of an or. No order is asked for, so the rows are compared in
    // any order.
    for (const char* text : {"select s.srep from tccom002 s, tcsls001 o where s._compnr = o.orno",
                             "select s.srep from tccom002 s where s._compnr in (select orno from tcsls001)",
                             "select s.srep from tccom002 s, tcsls001 o "
                             "where (s._compnr = 200 and o.orno = 300) or (s._compnr = 300 and o.orno = 200)"}) {
        EXPECT_THAT(select(text), UnorderedElementsAreArray(Rows{{"b"}, {"c"}})) << text;
    }
}

TEST_F(Execution, NoCompanyGivenKeepsTheDriversCompanyAndSelectsNone) {
    log_on(kOneDriver);
    create("tccom002", {{"a", "in 100"}}, 100);
    create("tccom002", {{"b", "in 200"}}, 200);

    const SqlHandle plain = parse("select srep, _compnr from tccom002");
    EXPECT_EQ(execute(plain.get(), 200), (Rows{{"b", "200"}}));
    // With -1 the driver stays at company 200 from the execution before, so its row b is found,
    // yet _compnr shows the -1 that was given. The result thus depends on the order of these three
    // executions.
    EXPECT_EQ(execute(plain.get(), -1), (Rows{{"b", "-1"}}));
    EXPECT_EQ(execute(plain.get(), 100), (Rows{{"a", "100"}}));
}

TEST_F(Execution, ChangeOutlivesItsStatementUntilTheCommit) {
    create_customers_and_orders(kTwoDrivers);
    // The statement is a temporary and is gone at the end of this line, before the commit. Only
    // order 4 has a customer that is not in tccom001.
    EXPECT_EQ(sql_exec(*parse("update tcsls001 set odat = 7 where cuno not in (select cuno from tccom001)"), kCompany),
              0);
    // The sweeps run while the update is still uncommitted, and must not take it away with the
    // session that made it.
    for (int sweep = 0; sweep < 300; ++sweep) c_remove_sessions();
    ASSERT_EQ(c_exec_flags(D_COMMIT, trans_id), 0);
    EXPECT_EQ(select("select orno from tcsls001 where odat = 7"), Rows{{"4"}});

    // A change that finds no row fails with E_QDM_NO_RECORD instead of succeeding with nothing
    // done.
    EXPECT_EQ(sql_exec(*parse("update tcsls001 set odat = 8 where orno = 9"), kCompany), -1);
    EXPECT_EQ(qdm_errno, E_QDM_NO_RECORD);
}

TEST_F(Execution, ChangeIsNotMadeAfterAFailedFlush) {
    create_customers_and_orders(kOneDriver);
    const qpd_table& table = *qpd_get_table("tcsls001");
    std::vector<char> row(table.default_row.begin(), table.default_row.end());
    // The order number is the first column, at the start of the row. Order 1 exists already, so
    // this insert has a duplicate key.
    put_integer(QDM_LONG, row, 1);
    dbc_table_handle* handle = qdm_open(table.name, kCompany, Row(row).first(table.int_len), trans_id);
    // Returns 0 all the same: the insert is only buffered here, and its error comes out when the
    // buffer is flushed.
    ASSERT_EQ(c_check_command(*handle, DB_INSERT_INTERNAL, 0), 0);

    // The update needs the buffer flushed first. That flush fails, so the update is refused as a
    // whole and not one order gets 7.
    EXPECT_EQ(sql_exec(*parse("update tcsls001 set odat = 7"), kCompany), -1);
    EXPECT_EQ(qdm_errno, E_QDM_BUFFERED_UPDATE);
    EXPECT_EQ(select("select orno from tcsls001 where odat = 7"), Rows{});
    c_close_cursor_list(*handle);
}

// Runs two updates on a table kept in two places. One can be made in both; the other reads a table
// that exists in one place only and must change neither.
TEST_F(Execution, ChangeReachesEveryMirrorOrNone) {
    const test::Environment elsewhere;
    // The fixture's own environment is entered again once the second one has been built, before
    // the log on.
    environment.enter();
    start_program();
    const std::string mirror = "db2(QRV=" + elsewhere.root() + ")";
    log_on("tccom002:*:db2&" + mirror + "\ntccom001:*:db2\n");
    create("tccom002", {{"a", "old"}, {"b", "old"}});
    create("tccom001", {{"b"}});
    EXPECT_EQ(sql_exec(*parse("update tccom002 set name = 'new' where srep = 'a'"), kCompany), 0);
    // tccom001 is defined without the mirror, so the subquery can't be answered alike in both
    // places. It would pick row b, which must still have its old name afterwards.
    EXPECT_EQ(sql_exec(*parse("update tccom002 set name = 'new' where srep in (select cuno from tccom001)"), kCompany),
              -1);
    EXPECT_EQ(qdm_errno, E_QDM_ILLEGAL_STATE);
    ASSERT_EQ(c_exec_flags(D_COMMIT, trans_id), 0);
    // The console runs below as a program of its own, so the change is committed and this client
    // logged off first.
    qdm_logoff();

    // Defines each place as the only driver in turn, so that the console reads it alone. Row a
    // shows that the first update arrived; the absence of b shows that the second did not.
    for (const std::string& driver : {std::string("db2"), mirror}) {
        environment.write("lib/tabledef6.2", "*:*:" + driver + '\n');
        const auto read =
            environment.run("nemtor", {"-c", "100", "-q", "select srep from tccom002 where name = 'new'"});
        EXPECT_EQ(trim(read.errors, " '\n"), "a") << driver;
    }
}

TEST_F(Execution, ConsoleSaysWhenAQueryFindsNoRows) {
    create_customers_and_orders(kOneDriver);
    // Without the commit and the log off, the separate console program could not be relied on to
    // see the tables of this session.
    ASSERT_EQ(c_exec_flags(D_COMMIT, trans_id), 0);
    qdm_logoff();
    const auto run = [&](const char* actions) {
        return environment.run("nemtor",
                               {"-c", "100", "-a", actions, "-q", "select name from tccom001 where kind = 1"});
    };
    // The names are printed at their column's width of 30, between quotes. The rows are expected
    // among the errors, while the normal output stays empty.
    const std::string both = formatted("'%-30s' \n'%-30s' \n", "ann", "bob");
    const test::ProgramResult all = run("pef*f*bc");
    EXPECT_EQ(all.output, "");
    EXPECT_EQ(all.errors, both);
    EXPECT_EQ(run("pcpef2bc").errors, both);
    // Runs without actions, and no customer has kind 9.
    const test::ProgramResult none =
        environment.run("nemtor", {"-c", "100", "-q", "select name from tccom001 where kind = 9"});
    EXPECT_EQ(none.errors, "No rows selected\n");
}

TEST_F(Execution, RawKeysCountBeyondTheirZeroBytes) {
    using namespace std::string_literals;
    // The s suffix keeps the zero bytes, at which a plain literal would end. The keys must stay in
    // ascending byte order, since the loop below expects keys[i + 1] to follow keys[i].
    const Rows keys = {{"\0\0\0\1"s}, {"\0a\0\0"s}, {"a\0\0\0"s}, {"a\0\0b"s}, {"a\0c\0"s}};
    for (const std::string name : {"tctst003", "tctst004"}) {
        write("d" + name,
              "F\n:NAME " + name + ".key\n:DOMA tcraw\nI\n:INDX 1\n:ACTV 1\n:DUPL 0\n:KEYF " + name + ".key\n");
    }
    // Called again because the fixture did this before the two definitions above were written.
    test::add_reference_counters(environment);
    log_on("tctst004:*:db2(COPY=2)\n*:*:db2\n");
    create("tctst003", keys);
    create("tctst004", {keys[3]});

    const qpd_table& table = *qpd_get_table("tctst003");
    std::vector<char> row(table.default_row.begin(), table.default_row.end());
    // Refers to the key's bytes inside row. Writing to it sets the key to search for, and after a
    // command it shows the key that was found.
    const Row key = table.stored_columns.front()->place(Row(row));
    dbc_table_handle* handle = qdm_open(table.name, kCompany, Row(row).first(table.int_len), trans_id);
    // The last key is left out because no key follows it.
    for (size_t i = 0; i + 1 < keys.size(); ++i) {
        std::ranges::copy(keys[i][0], key.begin());
        ASSERT_EQ(c_check_command(*handle, DB_EQ_INTERNAL, 0), 0) << i << ": " << qdm_errno << environment.logs();
        EXPECT_EQ(as_text(key), keys[i][0]);
        ASSERT_EQ(c_check_command(*handle, DB_GT_INTERNAL, 0), 0) << i << ": " << qdm_errno;
        EXPECT_EQ(as_text(key), keys[i + 1][0]);
    }
    c_close_cursor_list(*handle);

    // The tables are on different drivers and share only keys[3], which has zero bytes in its
    // middle. A comparison that stopped at the first zero would also match "a" followed by zeros.
    EXPECT_EQ(select("select a.key from tctst003 a, tctst004 b where a.key = b.key"), Rows{keys[3]});
    EXPECT_EQ(select("select key from tctst003 where key in (select key from tctst004)"), Rows{keys[3]});

    const SqlHandle statement = parse("select key from tctst003 order by key with retry");
    ASSERT_EQ(sql_exec(*statement, kCompany), 0);
    // The four rows are not compared; they only bring the retry point to keys[3], so that exactly
    // one row is left after the retry.
    fetch(*statement, 4);
    sql_save_retry_values(*statement);
    ASSERT_EQ(sql_retry(*statement), 0);
    EXPECT_EQ(fetch(*statement), Rows{keys[4]});
}

TEST_F(Execution, AverageOfIntegersIsTruncatedWhereverItIsUsed) {
    log_on(kOneDriver);
    create("tcsls001", {{"1", "b"}, {"4", "b"}, {"2", "c"}, {"3", "a"}, {"5", "a"}});
    // Orders 1 and 4 of b average 2.5, which counts as 2 in the result, in having and in the
    // sorting. So b ties with c and comes first by its code; a has 4 and is left out.
    EXPECT_EQ(select("select cuno, avg(orno) :n from tcsls001 group by cuno having avg(orno) = 2 order by 2, 1"),
              (Rows{{"b", "2"}, {"c", "2"}}));
    EXPECT_EQ(
        select("select cuno from tcsls001 a where a.orno = (select avg(b.orno) from tcsls001 b where b.cuno = 'b')"),
        Rows{{"c"}});
}

TEST_F(Execution, SubqueryWithoutResultComparesWithATextOnAnotherDriver) {
    create_customers_and_orders(kTwoDrivers);
    const SqlHandle statement = parse(
        "select orno from tcsls001 where orno = 1 or :name = (select max(name) from tccom001 where kind = :kind)");
    // There is no customer of kind 5, so max has no value and the comparison does not hold; only
    // order 1 remains, by the other condition.
    binder.inputs = {{"name", "carl"}, {"kind", 5}};
    EXPECT_EQ(execute(statement.get()), Rows{{"1"}});
    binder.inputs["kind"] = 2;
    // For kind 2 the greatest name is carl, equal to the variable, so the condition holds for all
    // four orders.
    EXPECT_EQ(execute(statement.get()).size(), 4U);
}

/// Takes each value in a place of its own row where it can, as a find command's row does, and records the others.
class PlacingBinder : public SqlBinder {
public:
    std::shared_ptr<SqlVariable> create_variable(std::string_view name) override {
        // A customer's code has 6 bytes: "fits" has a place of 6, "wide" one of 8, "outside" one beyond the row.
        const size_t offset = name == "fits" ? 0 : name == "wide" ? 6 : 12;
        // The place named outside covers bytes 12 to 17 of a row that has 16. The wide one lies
        // within the row, but its 8 bytes are more than the value's 6.
        return std::make_shared<Variable>(*this, SqlBytesPlace{&row, offset, name == "wide" ? 8U : 6U});
    }

    std::string bytes = std::string(16, '.');
    // Points into bytes, so it has to be declared after it, and the binder must not be copied or
    // moved.
    Row row{bytes.data(), bytes.size()};
    std::vector<std::string> put;

private:
    struct Variable : SqlVariable {
        Variable(PlacingBinder& owner, SqlBytesPlace at) : binder(owner), place(at) {}
        void put(const SqlOutput& value) override { binder.put.emplace_back(as_text(value.bytes)); }
        // Offers the same place whatever the type; whether it is used is decided by the caller.
        SqlBytesPlace bytes_place(ColumnType) override { return place; }

        PlacingBinder& binder;
        SqlBytesPlace place;
    };
};

TEST_F(Execution, AValueGoesIntoItsVariablesPlaceWhereItFillsItAndTheRowHoldsItElseToTheVariable) {
    create_customers_and_orders(kOneDriver);
    PlacingBinder placing;
    const SqlHandle statement =
        sql_parse("select cuno:fits, cuno:wide, cuno:outside from tccom001 where cuno = 'b'", trans_id, 0, placing);
    ASSERT_TRUE(statement) << environment.logs();
    ASSERT_EQ(sql_exec(*statement, kCompany), 0) << environment.logs();
    ASSERT_EQ(sql_fetch(*statement), 0) << environment.logs();
    // Only the first six bytes are written, with the value's padding; the dots show that neither
    // of the other places was touched. Those two values arrive through put in the order of the
    // select list.
    EXPECT_EQ(placing.bytes, "b     ..........");
    EXPECT_THAT(placing.put, testing::ElementsAre("b     ", "b     "));
}

TEST_F(Execution, LargeResultSpillsAndStaysRight) {
    // Joined without a condition, the two tables give 160 * 160 = 25600 rows.
    constexpr int kSide = 160;  // more rows than are sorted in memory at once
    Rows customers;
    Rows salespeople;
    Rows expected;
    for (int i = 0; i < kSide; ++i) {
        customers.push_back({formatted("c%d", i), formatted("name%03d", i)});
        salespeople.push_back(customers.back());
        // Builds the order that the query asks for: first name ascending, second descending. The
        // three digits make the order of the texts that of the numbers; without them name10 would
        // come before name2.
        for (int j = kSide; j-- > 0;) expected.push_back({formatted("name%03d", i), formatted("name%03d", j)});
    }
    log_on(kTwoDrivers);
    create("tccom001", customers);
    create("tccom002", salespeople);

    const SqlHandle statement = parse("select c.name, s.name from tccom001 c, tccom002 s order by 1, 2 desc");
    // Counts the files in the environment's tmp whose names start with qp.
    const auto overflow_files = [&] {
        return std::ranges::count_if(
            std::filesystem::directory_iterator(environment.path("tmp")),
            [](const auto& file) { return file.path().filename().string().starts_with("qp"); });
    };
    EXPECT_EQ(execute(statement.get()), expected);
    // The file is still there after the last row has been fetched; it goes with sql_break, while
    // the handle itself lives on.
    EXPECT_EQ(overflow_files(), 1);
    sql_break(*statement);
    EXPECT_EQ(overflow_files(), 0);
}

}  // namespace
}  // namespace tarv

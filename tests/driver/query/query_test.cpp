/*
 * Sets up tables in an SQLite layer and plays the client against the driver: a statement is
 * encoded to bytes, exchanged, and its answer decoded into rows of text. start() must come before
 * ask(), because it opens the sets that the answer is read into and resets the view number.
 * fetch_all() then repeats ask() until no more rows are announced. The view number, the sets and
 * the collected rows are kept in the fixture between requests.
 */
#include "driver/query/query_test.h"

#include "driver/common/server_property.h"
#include "driver/framework/query/row_descriptors.h"
#include "driver/framework/server/server.h"
#include "util/strings.h"

namespace tarv::driver::test {
namespace {

// The layout must fit what the function yields. Functions up to kMax in the enum's order keep the
// layout of their column, so the maximum of a name is still text; the order of QpFunction
// therefore matters here. What is left, such as a count, is a long.
rds_column layout_of(const std::string& table, const Output& output) {
    if (output.function == QpFunction::kCompnr) return kRdsShortColumn;
    if (output.function == QpFunction::kSumDouble || output.function == QpFunction::kAvgDouble) return kRdsDoubleColumn;
    const dbs_dd* dd = dbs_dd_find(table, 100);
    const dbs_column* column =
        dd && output.function <= QpFunction::kMax ? dbs_dd_find_column(*dd, output.column) : nullptr;
    return column ? qp_rds_column_desc(*column).value() : kRdsLongColumn;
}

// Numbers are written with six significant digits, so 10.5 stays "10.5" but 1234567 would become
// "1.23457e+06". A state other than kValue or kClear shows as "unref".
std::string shown(const rds_column& column, ConstRow row) {
    if (column.state != RdsState::kValue) return column.state == RdsState::kClear ? "clear" : "unref";
    const qp_value value = rds_value_from_row(column, row);
    if (value.kind == kString) return std::string(without_trailing_blanks(as_text(column.bytes(row))));
    return formatted("%g", get_dbl_value(value).value);
}

}  // namespace

ViewOperand subquery(ViewOperand selected, std::optional<ViewCondition> where) {
    // Only the code changes: the table, column and function stay in the operand and tell what the
    // subquery selects. The table is a position in the outer statement's list, so that list must
    // name it too.
    selected.code = kSubquery;
    selected.subquery = std::make_unique<ViewBlock>();
    selected.subquery->tables = {selected.table};
    selected.subquery->where = std::move(where);
    return selected;
}

QueryTest::QueryTest() {
    auto sqlite = std::make_unique<SqliteLayer>();
    // Both pointers only borrow the layer; the server owns it from the next line on.
    layer = database = sqlite.get();
    dbs_get_server().layer = std::move(sqlite);
    load(describe(kCustomers, {kKey, {"name", QDM_STRING, 6}, {"credit", QDM_DOUBLE}}));
    load(describe(kOrders, {kKey, {"cust", QDM_LONG}, {"qty", QDM_SHORT}, {"sizes", QDM_LONG, 0, kColumnArray, 2}}));
    // Order 13 names customer 9, who does not exist, and order 14 names customer 0, so that
    // missing and unfilled references can be told apart. Key 10 occurs in companies 100 and 300.
    // The views c and o cover company 100 only.
    database->run(R"(
        create table ttccom001100 (t_key, t_name, t_credit);
        create table ttdord001100 (t_key, t_cust, t_qty, t_sizes_1, t_sizes_2);
        create table ttdord001300 (t_key, t_cust, t_qty, t_sizes_1, t_sizes_2);
        insert into ttccom001100 values (1, 'ann', 10.5), (2, 'bob', 20.5), (3, 'cy', 0.5);
        insert into ttdord001100 values (10, 1, 5, 1, 2), (11, 1, 8, 3, 4), (12, 2, 1, 5, 6), (13, 9, 7, 7, 8),
                                        (14, 0, 2, 9, 4), (15, 2, 30, 0, 0), (16, 2, 3, 0, 0);
        insert into ttdord001300 values (10, 3, 6, 0, 0), (20, 1, 4, 0, 0);
        create view c as select t_key key, t_name name, t_credit credit from ttccom001100;
        create view o as select t_key key, t_cust cust, t_qty qty from ttdord001100;)");
}

void QueryTest::divide(Division division) {
    if (division == Division::kOneTableAtATime) dbs_properties().joined_tables_limit = 1;
    database->evaluates_conditions = division != Division::kConditionsInDriver;
}

ViewStatement QueryTest::select(std::vector<std::string> tables, std::vector<Output> outputs,
                                std::optional<ViewCondition> where) const {
    ViewStatement statement;
    statement.compnr = 100;
    statement.hostvar_count = 1;
    for (const std::string& table : tables) {
        // The size is read before the element is added, so the first table gets step 1. The
        // outputs below are numbered likewise, but from 0.
        statement.tables.push_back({TableName(table), static_cast<uint8_t>(statement.tables.size() + 1)});
    }
    for (const Output& output : outputs) {
        statement.outputs.push_back({output.function, output.table, output.column,
                                     static_cast<uint16_t>(statement.outputs.size()),
                                     layout_of(tables[output.table], output)});
    }
    statement.block.where = std::move(where);
    return statement;
}

ViewRequest QueryTest::start(ViewStatement statement) {
    view_id = 0;
    // The sets are opened while the statement is still whole; it is moved into the request further
    // down.
    sets = statement.outputs.empty() ? ViewSets{} : rds_open_view_sets(statement).value();
    ViewRequest request;
    request.command = statement.outputs.empty() ? ViewRequest::Command::kExecute : ViewRequest::Command::kFetch;
    request.statement = std::make_unique<ViewStatement>(std::move(statement));
    return request;
}

ViewAnswer QueryTest::ask(const ViewRequest& request) {
    const StreamPtr out = smemopen("w");
    encode_request(*out, SqlViewRequest{view_id, s_id});
    EXPECT_TRUE(write_view_request(*out, request));
    std::string bytes = exchange(std::string(*smem_contents(*out))).value();
    const StreamPtr in = smemopen_fixed(bytes, "r");
    SqlViewAnswer head;
    EXPECT_TRUE(decode(*in, head));
    // The driver's number for the view goes into the next request, which thus continues the same
    // view.
    view_id = head.view_id;
    ViewAnswer answer;
    if (request.command != ViewRequest::Command::kNone) answer = qp_oper_receive_row(*in, sets.outputs.get()).value();
    // The end of the stream must follow at once, or the driver wrote something that the client
    // would leave unread.
    EXPECT_LT(sgetc(*in), 0) << "more than the client reads";
    // As the client's view does, the rows of each answer are read from the start.
    if (answer.has_rows()) rds_rewind(*sets.outputs);
    while (answer.has_rows() && rds_fetch_next(*sets.outputs) == QpResult::kYes) {
        std::string& row = rows.emplace_back();
        for (const rds_column& column : sets.outputs->columns)
            row += shown(column, rds_current_row(*sets.outputs)) + ',';
        // Takes off the comma after the last column, so a row needs at least one column.
        row.pop_back();
    }
    return answer;
}

Rows QueryTest::fetch_all(ViewRequest request) {
    rows.clear();
    ViewAnswer answer;
    do {
        request.command = ViewRequest::Command::kFetch;
        // The exchange leaves an empty request behind: the statement and host variables travel
        // only with the first fetch. That is also why the command is set again in each round.
        answer = ask(std::exchange(request, {}));
    } while (answer.kind == ViewAnswer::Kind::kMoreRows);
    // A result without rows still counts as having rows, so only a failure gets here. Rows fetched
    // before it stay in front of the error.
    if (!answer.has_rows()) rows.push_back(formatted("error %d: %s", answer.error_number, answer.error_text.c_str()));
    return rows;
}

ViewRequest QueryTest::with_hostvar(const qp_value& value, ViewRequest request) {
    request.hostvars.push_back({0, {qp_variable(value)}});
    return request;
}

// Each Divided test runs once for each of these values.
INSTANTIATE_TEST_SUITE_P(Query, Divided,
                         testing::Values(Division::kAllInDatabase, Division::kOneTableAtATime,
                                         Division::kConditionsInDriver));

}  // namespace tarv::driver::test

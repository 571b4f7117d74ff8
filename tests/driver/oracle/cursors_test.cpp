/*
 * Drives the layer's cursor calls directly through dbs_layer(), to pin down which orders of open,
 * execute, fetch, break and close are allowed and what the others return. A Select opens its
 * cursor as it is constructed, so the connection and the table must exist before it. Closing is
 * left to the tests, because several of them check the close itself. Failures are judged by the
 * return value together with dbs_errno, which is a shared variable and is therefore cleared
 * wherever an older error could pass for a new one.
 */
#include "driver/framework/sql/sql_cursor.h"
#include "driver/oracle/oracle_test.h"
#include "driver/oracle/records.h"
#include "driver/oracle/settings.h"

namespace tarv::driver::test {
namespace {

/// A SELECT of a table's first column, with the buffers and the request that its cursor reads.
struct Select {
    // The output entry points into value, the request points at output, and the cursor is opened
    // on the request. A Select must therefore stay where it was made.
    Select(dbs_session& session, dbs_table& table) {
        qdb_output& key = output.entries.emplace_back();
        key.column = &table.dd.columns.front();
        key.data = value.data();
        request = {.kind = StatementKind::kSelect, .session = &session, .dd = &table.dd, .output = &output};
        cursor = dbs_layer().open_cursor(request);
    }

    // Four bytes, the width of the key column at the start of a row.
    std::string value = std::string(4, '\0');
    qdb_array_spec output;
    dbs_sql_request request;
    // Declared last, so it is destroyed before the request and the buffers that it refers to.
    std::unique_ptr<dbs_sql_cursor> cursor;
};

using Cursors = OracleTest;

/// A cursor that is used out of its order is the driver's internal error, never a call on a statement it lacks.
TEST_F(Cursors, UsedOutOfOrderAreAnInternalError) {
    connect();
    dbs_table& table = create(describe("tccom001", {kKey}));
    const Select select(session(), table);
    dbs_sql_cursor& cursor = *select.cursor;
    EXPECT_EQ(dbs_layer().fetch_cursor(cursor), -1) << "not executed yet";
    EXPECT_EQ(dbs_errno, E_QDM_ILLEGAL_STATE);
    // Closing does not destroy the object, which the Select still owns. The calls below thus reach
    // a valid cursor that has no statement any more.
    ASSERT_EQ(dbs_layer().close_cursor(cursor), 0);
    int32_t rows = 0;
    const struct {
        const char* operation;
        std::function<int()> call;
    } cases[] = {
        {"exec", [&] { return dbs_layer().exec_cursor(cursor, 0, rows); }},
        {"fetch", [&] { return dbs_layer().fetch_cursor(cursor); }},
        {"break", [&] { return dbs_layer().break_cursor(cursor); }},
        {"close", [&] { return dbs_layer().close_cursor(cursor); }},
    };
    for (const auto& c : cases) {
        // Cleared for each call, or the error of the previous one would satisfy the check.
        dbs_errno = 0;
        EXPECT_EQ(c.call(), -1) << c.operation;
        EXPECT_EQ(dbs_errno, E_QDM_ILLEGAL_STATE) << c.operation;
    }
    EXPECT_THAT(environment.logs(), testing::HasSubstr("Illegal condition"));
}

/// An index hint that cannot be named stops the cursor's open with the internal error, for a query and an update.
TEST_F(Cursors, AnIndexHintWithoutTheTablesOwnerStopsTheOpen) {
    connect("dbslog:01400\ndbslog_name:" + environment.path("hints.log") + "\n");
    dbs_table& table = create(describe("tccom001", {kKey}));
    dbs_dd& unowned = table.dd;
    const std::string owned = unowned.phys_name;
    // Drops the owner and the dot, so "o.t" becomes "t". A name without a dot would stay whole, as
    // npos + 1 is 0. This changes the table's own description, so the name is put back at the end.
    unowned.phys_name = owned.substr(owned.find('.') + 1);
    // The condition keeps only a pointer to these bytes, so the string has to live as long as the
    // requests that use it.
    std::string key = row_of(table.dd, {7}).substr(0, 4);
    qdb_var_list where;
    qdb_var& equal = where.entries.emplace_back();
    equal.column = &unowned.columns.front();
    equal.value = key.data();
    for (const StatementKind kind : {StatementKind::kSelect, StatementKind::kUpdate, StatementKind::kDelete}) {
        dbs_sql_request request{.kind = kind, .session = &session(), .dd = &unowned, .where = &where};
        dbs_errno = 0;
        EXPECT_EQ(dbs_layer().open_cursor(request), nullptr) << static_cast<int>(kind);
        EXPECT_EQ(dbs_errno, E_QDM_ILLEGAL_STATE) << static_cast<int>(kind);
    }
    EXPECT_THAT(environment.logs(), testing::HasSubstr("Table name should be in <owner>.<table> format."));
    // The setting is shared by the whole process and is reset below. With it the same kind of
    // delete that was refused in the loop opens, although the name still lacks its owner.
    ora_resources().ora_hint_no_hints = 1;
    dbs_sql_request unhinted{.kind = StatementKind::kDelete, .session = &session(), .dd = &unowned, .where = &where};
    const std::unique_ptr<dbs_sql_cursor> cursor = dbs_layer().open_cursor(unhinted);
    ASSERT_NE(cursor, nullptr) << "without hints no index is named" << environment.logs();
    EXPECT_EQ(dbs_layer().close_cursor(*cursor), 0);
    ora_resources().ora_hint_no_hints = 0;
    unowned.phys_name = owned;
}

/// With no broken statement retained, a third cursor takes over the older one's, which then parses its text again.
TEST_F(Cursors, ABrokenStatementIsTakenOverAndItsCursorOpensAgain) {
    connect("retained_cursors:0\n");
    dbs_table& table = create(describe("tccom001", {kKey}));
    ASSERT_EQ(insert(table, row_of(table.dd, {7})), 0);
    ASSERT_EQ(end(D_COMMIT), 0);
    Select older(session(), table);
    ASSERT_TRUE(older.cursor);
    int32_t rows = 0;
    ASSERT_EQ(dbs_layer().exec_cursor(*older.cursor, 0, rows), 0);
    ASSERT_EQ(dbs_layer().fetch_cursor(*older.cursor), 0);
    for (int again = 0; again < 2; ++again) {
        EXPECT_EQ(dbs_layer().fetch_cursor(*older.cursor), -1);
        EXPECT_EQ(dbs_errno, E_QDM_END_OF_FILE) << "a set that has ended stays ended";
    }
    // The break gives up the statement but leaves the cursor open, which is what lets the next
    // cursor take the statement and this one execute again later.
    ASSERT_EQ(dbs_layer().break_cursor(*older.cursor), 0);
    Select newer(session(), table);
    ASSERT_TRUE(newer.cursor);
    ASSERT_EQ(dbs_layer().exec_cursor(*newer.cursor, 0, rows), 0);
    ASSERT_EQ(dbs_layer().break_cursor(*newer.cursor), 0);
    Select third(session(), table);
    ASSERT_TRUE(third.cursor);

    // Blanked so that the comparison below proves a second read and not the bytes left from the
    // first.
    older.value.assign(4, '\0');
    ASSERT_EQ(dbs_layer().exec_cursor(*older.cursor, 0, rows), 0);
    ASSERT_EQ(dbs_layer().fetch_cursor(*older.cursor), 0) << "the row is read again, dbs_errno " << dbs_errno;
    EXPECT_EQ(older.value, row_of(table.dd, {7}).substr(0, 4));
    // One statement passes from older to newer to third, and older needs a second one when it
    // executes again. Without the takeover each cursor would have added its own.
    EXPECT_EQ(dynamic_cast<const ora_session&>(*session().layer_data).statements, 2)
        << "the second and the third cursor took over the broken statement in turn";

    older.cursor->deadline = 1;
    EXPECT_EQ(dbs_layer().exec_cursor(*older.cursor, 0, rows), -1);
    EXPECT_EQ(dbs_errno, E_QDM_QUERY_TIMEOUT) << "a deadline that has passed";
    // The newer cursor lost its statement to the third one and must still close without an error.
    for (Select* select : {&older, &newer, &third}) EXPECT_EQ(dbs_layer().close_cursor(*select->cursor), 0);
}

}  // namespace
}  // namespace tarv::driver::test

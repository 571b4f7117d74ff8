/*
 * Sends single row requests to a loaded table and checks what comes back, what the test database
 * then holds and which layer calls were made. The central rule is the delayed lock: an update or
 * delete carries the row as the client read it, and it is refused when the stored values that
 * matter have changed since. Other tests cover error details, inserts that are held back, the
 * reuse of statements and the end of a transaction. take_calls() also empties the list of calls,
 * so it is called before a step whose calls are to be seen alone.
 */
#include "driver/common/log.h"
#include "driver/common/resources.h"
#include "driver/framework/rows_test.h"

namespace tarv::driver::test {
namespace {

class RowActions : public RowsTest {
protected:
    // Columns are numbered from 0, so in the column groups below 1 stands for "b" and 2 for "c".
    static TableDescription plain(const char* name) { return describe(name, {kKey, {"b", QDM_LONG}, {"c", QDM_LONG}}); }

    std::string row(std::initializer_list<int32_t> values) const { return row_of(dd, values); }

    dbs_dd& dd = load(plain("tccom001"));
};

TEST_F(RowActions, ARowComesBackAsItWasLastWritten) {
    // The values after "c" fall on the counters. An insert doesn't take them from the client: the
    // 9 for Refcntd is stored as 0.
    ASSERT_EQ(act(dd, kActionInsert, row({1, 2, 3, 9, 9})), 0);
    EXPECT_THAT(stored(dd, "Refcntd"), ElementsAre(0));
    EXPECT_EQ(update(dd, row({1, 2, 3}), row({5, 2, 4})), 0);
    EXPECT_EQ(read(dd, 1).retval, E_QDM_NO_RECORD);
    EXPECT_EQ(read(dd, 5, READ_EQ_LOCK).row, row({5, 2, 4}));
    // With kLockOnly the request succeeds without deleting, which the real delete after it shows
    // by still finding the row.
    EXPECT_EQ(act(dd, kActionDelete, row({5, 2, 4}), kLockOnly), 0);
    EXPECT_EQ(act(dd, kActionDelete, row({5, 2, 4})), 0);
    EXPECT_THAT(stored(dd, "key"), IsEmpty());
}

TEST_F(RowActions, AReadByKeyAnswersItsRowWhateverTheResetOfItsStatementGives) {
    ASSERT_EQ(act(dd, kActionInsert, row({1, 2, 3})), 0);
    // Makes the reset of a statement after its read fail with 850. The row has been delivered by
    // then, so a successful read stays one.
    database->failing_breaks = 850;
    const ExeRowCntrAnswer answer = read(dd, 1);
    EXPECT_EQ(answer.retval, 0);
    EXPECT_EQ(answer.row, row({1, 2, 3}));
    EXPECT_EQ(read(dd, 2).retval, E_QDM_NO_RECORD) << "a read that fails keeps its own number";
    EXPECT_EQ(read(dd, 1, kCheckDeleteCounter).retval, 0);
    database->failing_breaks = 0;
}

TEST_F(RowActions, TheFlagsSayHowAFailureIsTold) {
    // Three ways to tell the same failure: the ignoring flag turns it into 0, the reporting flag
    // returns the error but leaves the detail empty, and without a flag the detail names table and
    // company too.
    EXPECT_EQ(act(dd, kActionDelete, row({1}), kIgnoreNoRecord), 0);
    EXPECT_EQ(act(dd, kActionDelete, row({1}), kReportNoRecord), E_QDM_NO_RECORD);
    EXPECT_EQ(detail().error, 0);
    EXPECT_EQ(act(dd, kActionDelete, row({1})), E_QDM_NO_RECORD);
    EXPECT_EQ(detail().table, "tccom001");
    EXPECT_EQ(detail().compnr, 100);
    EXPECT_EQ(act(dd, kActionRead, row({1})), E_QDM_ILLEGAL_STATE);

    database->broken_tables[dd.phys_name] = E_QDM_LOCKED;
    EXPECT_EQ(update(dd, row({7}), row({7, 1})), E_QDM_LOCKED);
    EXPECT_EQ(detail().extra, "primary key: key; value: 7;");
}

TEST_F(RowActions, AReadOnlySessionWritesNothing) {
    session().flags |= kSessionReadOnly;
    EXPECT_EQ(act(dd, kActionInsert, row({1})), E_QDM_READ_ONLY);
    EXPECT_EQ(detail().error, 0);
    EXPECT_THAT(stored(dd, "key"), IsEmpty());
}

TEST_F(RowActions, TheDatabasesOwnNumberGoesIntoTheDetail) {
    database->broken_tables[dd.phys_name] = E_QDM_DATABASE_DETAIL;
    // E_QDM_DATABASE_DETAIL says only that the real number lies here. The caller gets that number,
    // and dbs_errno is set to a general error. The duplicate flag doesn't keep the detail empty,
    // since -803 isn't the driver's own duplicate error.
    dbs_detail_errno = -803;
    EXPECT_EQ(act(dd, kActionInsert, row({1}), kReportDuplicate), -803);
    EXPECT_EQ(dbs_errno, E_QDM_BUFFERED_UPDATE);
    EXPECT_EQ(detail().table, "tccom001");
    EXPECT_EQ(detail().compnr, 100) << "the database's number is no request's own";
}

TEST_F(RowActions, AnUpdateConflictsOnlyWithChangesToItsOwnOrRelatedColumns) {
    ASSERT_EQ(act(dd, kActionInsert, row({1, 20, 3})), 0);
    // The stored "b" is 20 while the client read 2. Changing "b" itself therefore conflicts, but
    // changing "c" doesn't compare "b", and the 20 of the other user survives the update of "c" to
    // 4. A delete compares "b" as well and is refused.
    EXPECT_EQ(update(dd, row({1, 2, 3}), row({1, 5, 3})), E_QDM_ROW_CHANGED);
    EXPECT_EQ(detail().extra, "Column tccom001100.b changed");
    // A check alone writes nothing: the next update still starts from "c" = 3 and finds it.
    EXPECT_EQ(update(dd, row({1, 2, 3}), row({1, 2, 8}), kCheckOnly), 0);
    EXPECT_EQ(update(dd, row({1, 2, 3}), row({1, 2, 4})), 0);
    EXPECT_EQ(read(dd, 1).row, row({1, 20, 4}));
    EXPECT_EQ(act(dd, kActionDelete, row({1, 2, 4})), E_QDM_ROW_CHANGED);
    EXPECT_EQ(act(dd, kActionDelete, row({1, 2, 4}), kIgnoreRowChanged), 0);

    TableDescription description = plain("tccom002");
    // Ties "b" and "c" together, so that a change of "c" is also refused when "b" has changed.
    description.column_groups.emplace().push_back({1, 2});
    const dbs_dd& related = load(description);
    ASSERT_EQ(act(related, kActionInsert, row({1, 20, 3})), 0);
    EXPECT_EQ(update(related, row({1, 2, 3}), row({1, 2, 4})), E_QDM_ROW_CHANGED);

    // A column in no relation, where there are relations, is still written only over a value the client read.
    description.table = "tccom005";
    description.column_groups.emplace().assign({{1}});
    const dbs_dd& partly = load(description);
    ASSERT_EQ(act(partly, kActionInsert, row({1, 2, 30})), 0);
    EXPECT_EQ(update(partly, row({1, 2, 3}), row({1, 2, 4})), E_QDM_ROW_CHANGED);
    EXPECT_EQ(detail().extra, "Column tccom005100.c changed");
    EXPECT_EQ(update(partly, row({1, 2, 3}), row({1, 7, 3})), 0) << "c lies in no relation with b";
    EXPECT_EQ(read(partly, 1).row, row({1, 7, 30}));
}

TEST_F(RowActions, TheDebugLogShowsTheColumnsThatAnotherUserChanged) {
    dbs_settings().dbslog_name = environment.path("dbs.log");
    dbs_settings().dbslog = kDbsLogDebug;
    dbs_log_start();
    ASSERT_EQ(act(dd, kActionInsert, row({1, 20, 3})), 0);
    EXPECT_EQ(update(dd, row({1, 2, 3}), row({1, 5, 3})), E_QDM_ROW_CHANGED);
    TableDescription description = plain("tccom002");
    description.column_groups.emplace().push_back({1, 2});
    const dbs_dd& related = load(description);
    ASSERT_EQ(act(related, kActionInsert, row({1, 20, 3})), 0);
    EXPECT_EQ(update(related, row({1, 2, 3}), row({1, 2, 4})), E_QDM_ROW_CHANGED);
    ASSERT_EQ(act(dd, kActionDelete, row({1, 2, 3})), E_QDM_ROW_CHANGED);

    const std::string log = environment.read("dbs.log");
    const auto count = [&](const std::string& text) {
        size_t found = 0;
        // Moves on by one character after each hit, so no occurrence is missed.
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++found;
        return found;
    };
    EXPECT_EQ(count("\nRow changed by other user (error 201)"), 2u) << "of the relation and of the delete";
    EXPECT_EQ(count("\nColumn b changed:"), 1u) << "the relation's first changed column" << log;
    // Once from the update of tccom001 and once from its delete; the related update names tccom002
    // instead.
    EXPECT_EQ(count("\nColumn tccom001100.b changed:\nDelayed lock value:"), 2u) << log;
    EXPECT_EQ(count("\nColumn tccom002100.b changed:\nDelayed lock value:"), 1u) << log;
    EXPECT_LT(log.find("Column tccom001100.b changed:"), log.find("Row changed by other user"))
        << "an update without relations names the column alone";
}

TEST_F(RowActions, AnUpdateNeverComparesAColumnNamedLikeTheCounters) {
    TableDescription description = describe("tccom003", {kKey, {"Rate", QDM_LONG}, {"c", QDM_LONG}});
    const dbs_dd& rated = load(description);
    ASSERT_EQ(act(rated, kActionInsert, row({1, 20, 3})), 0);
    // The stored 20 differs from the 2 the client read, yet 5 is written over it, because this
    // column is left out of the comparison. In a group with "c" it doesn't count either, whereas a
    // change of "c" itself does: stored 4 against 3 read.
    EXPECT_EQ(update(rated, row({1, 2, 3}), row({1, 5, 3})), 0) << "both changed Rate";
    EXPECT_EQ(read(rated, 1).row, row({1, 5, 3}));

    description.table = "tccom004";
    description.column_groups.emplace().push_back({1, 2});
    const dbs_dd& related = load(description);
    ASSERT_EQ(act(related, kActionInsert, row({1, 20, 3})), 0);
    EXPECT_EQ(update(related, row({1, 2, 3}), row({1, 2, 4})), 0) << "another user changed only Rate";
    EXPECT_EQ(read(related, 1).row, row({1, 20, 4}));
    EXPECT_EQ(update(related, row({1, 20, 3}), row({1, 20, 5})), E_QDM_ROW_CHANGED) << "c itself was changed";
}

TEST_F(RowActions, AnUpdateWithoutAChangeOnlyReadsTheRow) {
    ASSERT_EQ(act(dd, kActionInsert, row({1, 2, 3})), 0);
    layer->take_calls();
    EXPECT_EQ(update(dd, row({1, 2, 3}), row({1, 2, 3})), 0);
    EXPECT_THAT(layer->take_calls(), ElementsAre("open_cursor")) << "of the read";
    EXPECT_EQ(update(dd, row({1, 2, 3}), row({1, 2, 4})), 0);
    EXPECT_THAT(layer->take_calls(), ElementsAre("open_cursor")) << "of the update";
    // The statement is kept for the set of columns it writes. A second update of "c" opens
    // nothing, while an update of "b" needs a statement of its own.
    EXPECT_EQ(update(dd, row({1, 2, 4}), row({1, 2, 5})), 0);
    EXPECT_THAT(layer->take_calls(), IsEmpty());
    EXPECT_EQ(update(dd, row({1, 2, 5}), row({1, 3, 5})), 0);
    EXPECT_THAT(layer->take_calls(), ElementsAre("open_cursor")) << "of another set of columns";
    EXPECT_EQ(read(dd, 1).row, row({1, 3, 5}));
}

TEST_F(RowActions, HeldBackInsertsAreSentBeforeTheTableIsUsedOtherwise) {
    // Each insert answers 0 before the database has seen it, so the second key 1 isn't noticed
    // yet. The plain insert that follows sends the held rows first, where the duplicate 1 is
    // dropped, and then fails on key 2.
    for (const int32_t key : {1, 1, 2}) EXPECT_EQ(act(dd, kActionInsert, row({key}), kIgnoreDuplicate), 0);
    EXPECT_THAT(stored(dd, "key"), IsEmpty());
    EXPECT_EQ(act(dd, kActionInsert, row({2})), E_QDM_DUPLICATE);
    EXPECT_THAT(stored(dd, "key"), ElementsAre(1, 2));
}

TEST_F(RowActions, TheSixthStatementEvictsTheOneUsedLongestAgo) {
    const auto calls_to_use = [&](size_t first, size_t count) {
        layer->take_calls();
        EXPECT_TRUE(find_sql_stmt(cursor_of(dd).table, StatementKind::kDelete, kStmtListedWhere,
                                  dd.base.subspan(first, count)));
        return layer->take_calls();
    };
    // Fills the five places with statements on columns 0 to 4. Using column 0 again leaves column
    // 1 as the oldest, so the statement on columns 0 and 1 closes that one. Column 0 is still
    // there, and asking for column 1 has to open it anew at the cost of column 2.
    for (size_t column = 0; column < 5; ++column) calls_to_use(column, 1);
    EXPECT_THAT(calls_to_use(0, 1), IsEmpty());
    EXPECT_THAT(calls_to_use(0, 2), ElementsAre("open_cursor", "close_cursor"));
    EXPECT_THAT(calls_to_use(0, 1), IsEmpty());
    EXPECT_THAT(calls_to_use(1, 1), ElementsAre("open_cursor", "close_cursor"));
}

TEST_F(RowActions, AStatementRefusesCallsOutOfOrder) {
    dbs_table& table = cursor_of(dd).table;
    dbs_stmt statement;
    std::string buffer = row({});
    // A statement goes from open to execute to fetch to close. Each call out of turn gives an
    // error, and a refused second open leaves the statement open, since it can still be closed.
    EXPECT_EQ(dbs_stmt_execute(statement, nullptr, nullptr, 0).error(), E_QDM_ILLEGAL_STATE);
    ASSERT_TRUE(dbs_stmt_open(table, statement));
    EXPECT_EQ(dbs_stmt_open(table, statement).error(), E_QDM_ILLEGAL_STATE);
    EXPECT_EQ(dbs_stmt_fetch(statement, buffer.data()).error(), E_QDM_ILLEGAL_STATE);
    EXPECT_THAT(environment.logs(), HasSubstr("Statement not executed before fetch."));
    EXPECT_TRUE(dbs_stmt_close(statement));

    dbs_stmt adding{.kind = StatementKind::kDelete, .options = kStmtAddValues | kStmtAllWhere};
    EXPECT_EQ(dbs_stmt_open(table, adding).error(), E_QDM_ILLEGAL_STATE) << "values to add, but none listed";
    adding.options = kStmtAllWhere;
    EXPECT_TRUE(dbs_stmt_open(table, adding));
    EXPECT_FALSE(dbs_stmt_close(statement));
    EXPECT_TRUE(dbs_stmt_close(adding));
}

TEST_F(RowActions, ADropEndsItsTransaction) {
    ASSERT_EQ(act(dd, kActionInsert, row({1})), 0);
    database->broken_tables[dd.phys_name] = E_QDM_LOCKED;
    EXPECT_EQ(act(dd, kActionDropTable, {}), E_QDM_LOCKED);
    // The drop ends its own transaction, with an abort when it fails and a commit when it
    // succeeds; the insert before it belongs to the same transaction.
    EXPECT_EQ(layer->take_calls().back(), "D_ABORT");

    database->broken_tables.clear();
    EXPECT_EQ(act(dd, kActionDropTable, {}), 0);
    EXPECT_THAT(stored(dd, "key"), IsEmpty());
    EXPECT_THAT(layer->take_calls(), testing::IsSupersetOf({"D_COMMIT", "T_DRTBL ttccom001100"}));
}

TEST_F(RowActions, AFailureWithoutANumberAfterAToleratedOneStaysWithoutOne) {
    // The scan of the empty table ends at once, and the commit of the clear then fails without saying why.
    layer->fail_next_silently("D_COMMIT");
    // The 0 returned here is the missing number and no success; the failure is seen in dbs_errno
    // and the detail. The end of the scan must not be reported in its place. kWriteThrough brings
    // the commit into this call.
    EXPECT_EQ(act(dd, kActionClearTable, {}, kWriteThrough), 0);
    EXPECT_EQ(dbs_errno, E_QDM_BUFFERED_UPDATE);
    EXPECT_EQ(detail().table, "tccom001");
}

}  // namespace
}  // namespace tarv::driver::test

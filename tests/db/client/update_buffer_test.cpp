/*
 * Checks how row changes are buffered, numbered and sent to the database servers of a transaction.
 * Changes are put in through a cursor, and a flush, an immediate change, a statement or a commit
 * makes them travel. The tests then read the recorded traffic with requests(), where an action
 * appears as number:kind:key. The kinds seen are 1 for an insert, 2 for a delete, 3 and 4 for the
 * old and new row of an update, and 5 for a counter change. Errors are checked along with what
 * they leave behind, since that decides whether the transaction can still be committed.
 */
#include "db/client/update_buffer.h"

#include "db/client/client.h"
#include "db/client/fixture.h"

namespace tarv {
namespace {

class Updates : public ClientFixture {
protected:
    // Must run before a test uses transaction or customers, which are null until then. The last
    // call throws away the traffic of the logon, so that later expectations see what the test
    // itself causes.
    void connect(std::string_view servers) {
        log_on(servers);
        transaction = &start();
        customers = open(*transaction);
        requests();
    }

    // Starts from the table's default row, so that columns other than the key hold valid values.
    // The counter, where the table has one, is set to 1.
    static std::string row(const dbc_cursor& cursor, std::string_view key) {
        std::string bytes(as_text(cursor.table().default_row));
        put_text(cursor.table().primary_key_column->place(bytes), key);
        if (const qpd_column* counter = cursor.table().refcntd_column) put_integer(QDM_LONG, counter->place(bytes), 1);
        return bytes;
    }

    /// The failure's number, or 0.
    static int32_t insert(dbc_cursor& cursor, std::string_view key, Flush when = Flush::kLater) {
        return c_buffer_update(cursor, kActionInsert, 0, row(cursor, key), when).error();
    }

    dbc_transaction* transaction = nullptr;
    dbc_cursor* customers = nullptr;
};

TEST_F(Updates, ChangesOfAllTablesTravelInOneRequestInTheirOrder) {
    connect("db2(a)");
    dbc_cursor& salespeople = *open(*transaction, "tccom002");
    insert(*customers, "c1");
    insert(salespeople, "s1");
    ASSERT_TRUE(
        c_buffer_update(*customers, kActionUpdate, 0, row(*customers, "c1"), row(*customers, "c2"), Flush::kLater));
    // Closing the cursor must not lose its buffered insert: s1 is still sent, and the cursor is
    // gone from the transaction after the flush.
    ASSERT_TRUE(qdm_close(salespeople));
    EXPECT_EQ(requests(), "");

    EXPECT_TRUE(c_flush_updates(*transaction));
    // The update uses up two numbers, 3 for the old row and 4 for the new one, so the next action
    // below is number 5. The table descriptions go ahead of the actions and are not repeated in
    // later requests.
    EXPECT_EQ(requests(), "a dd tccom002; a dd tccom001; a update 1:1:c1, 2:1:s1, 3:3:c1, 4:4:c2");
    EXPECT_EQ(transaction->cursors.size(), 1U);
    EXPECT_TRUE(c_flush_updates(*transaction));
    EXPECT_EQ(requests(), "");

    insert(*customers, "c2");
    // The immediate insert first sends the one that was waiting, in a request of its own, so the
    // order is kept.
    EXPECT_EQ(insert(*customers, "c2", Flush::kNow), 0);
    EXPECT_EQ(requests(), "a update 5:1:c2; a update 6:1:c2");
}

TEST_F(Updates, AnActionBufferedByAnEndedProcessKeepsItsNumberWhenTheTransactionIsTakenUpAgain) {
    connect("db2(a)");
    insert(*customers, "c1");
    ASSERT_EQ(c_end_transaction(transaction->trans_id), 0);
    // The session gets the same transaction back, with c1 still buffered as number 1. The new
    // insert therefore continues with 2.
    ASSERT_EQ(qdm_start_session("main"), transaction->trans_id);
    insert(*customers, "c2");
    EXPECT_TRUE(c_flush_updates(*transaction));
    EXPECT_EQ(requests(), "a dd tccom001; a update 1:1:c1, 2:1:c2");
}

TEST_F(Updates, CounterChangesAddUpAndPrecedeTheirRowsOwnAction) {
    connect("db2(a)");
    // The sums are c3 +1, c1 +2 and c2 +1, the last of which the decrement below brings to 0.
    for (const char* key : {"c3", "c1", "c2", "c1"}) {
        ASSERT_TRUE(c_refcnt_row(*customers, row(*customers, key), kDeleteCounter | kCounterIncrement));
    }
    ASSERT_TRUE(c_refcnt_row(*customers, row(*customers, "c2"), kDeleteCounter | kCounterDecrement));
    // Buffering the delete fixes the counter change of c2 as action 1, ahead of the delete as
    // action 2, and it is sent even though its sum is 0. The others are numbered after it in key
    // order: c0, c1, c3.
    ASSERT_TRUE(c_buffer_update(*customers, kActionDelete, 0, row(*customers, "c2"), Flush::kLater));
    ASSERT_TRUE(c_refcnt_row(*customers, row(*customers, "c0"), kDeleteCounter | kCounterDecrement));
    EXPECT_TRUE(c_flush_updates(*transaction));
    EXPECT_EQ(requests(), "a dd tccom001; a update 1:5:c2+0, 2:2:c2, 3:5:c0-1, 4:5:c1+2, 5:5:c3+1");
}

// Before a statement runs, what is buffered is sent, and its failure is the statement's; with nothing buffered nothing
// is sent, and a transaction that is not started is refused whatever it has buffered.
TEST_F(Updates, AStatementSendsWhatIsBufferedBeforeItRuns) {
    connect("db2(a)");
    const int32_t id = transaction->trans_id;
    EXPECT_EQ(c_before_statement(id), 0);
    EXPECT_EQ(requests(), "");
    insert(*customers, "c1");
    EXPECT_EQ(c_before_statement(id), 0);
    EXPECT_EQ(requests(), "a dd tccom001; a update 1:1:c1");
    EXPECT_EQ(c_before_statement(id), 0);
    EXPECT_EQ(requests(), "");

    // The test server refuses the key "twice". The failed send empties the buffer, so the same
    // error does not come back at the next statement.
    insert(*customers, "twice");
    qdm_errno = 0;
    EXPECT_EQ(c_before_statement(id), -1);
    EXPECT_EQ(qdm_errno, E_QDM_BUFFERED_UPDATE);
    EXPECT_FALSE(c_transaction_has_pending(*transaction));
    requests();

    insert(*customers, "c2");
    // Ending the transaction leaves c2 buffered. The refusals that follow must neither send it nor
    // drop it, which the two checks after the loop confirm.
    ASSERT_EQ(c_end_transaction(id), 0);
    for (const int32_t ended_or_unknown : {id, id + 100, 0}) {
        qdm_errno = 0;
        EXPECT_EQ(c_before_statement(ended_or_unknown), -1) << ended_or_unknown;
        EXPECT_EQ(qdm_errno, E_QDM_BAD_SESSION) << ended_or_unknown;
    }
    EXPECT_EQ(requests(), "");
    EXPECT_TRUE(c_transaction_has_pending(*transaction));
    // With the buffer emptied, the same refusal shows that it depends on the transaction's state
    // and not on pending changes.
    c_discard_update_buffers(*transaction);
    qdm_errno = 0;
    EXPECT_EQ(c_before_statement(id), -1) << "ended, with nothing buffered";
    EXPECT_EQ(qdm_errno, E_QDM_BAD_SESSION);
}

TEST_F(Updates, AnActionsOwnErrorLeavesTheTransactionUsable) {
    connect("db2(a)");
    insert(*customers, "c1");
    const int32_t error = insert(*customers, "twice", Flush::kNow);
    EXPECT_EQ(error, E_QDM_BUFFERED_UPDATE);
    // The insert reports the general number for a failed buffered update, and the particular cause
    // is kept with the transaction. No other change was lost with this one, so a commit remains
    // possible.
    EXPECT_EQ(c_detailed_error(*transaction, error), E_QDM_DUPLICATE);
    EXPECT_TRUE(c_flush_before_commit(*transaction));
}

TEST_F(Updates, ADetailOfTheWholeRequestIsTheRequestsError) {
    connect("db2(a)");
    EXPECT_EQ(insert(*customers, "twice", Flush::kNow), E_QDM_BUFFERED_UPDATE) << "a detail of one table";
    c_discard_update_buffers(*transaction);
    // This failure concerns the request and no single table, so its detail carries kNoCompnr. The
    // caller then gets the detail's own number instead of the general one.
    EXPECT_EQ(insert(*customers, "whole", Flush::kNow), E_QDM_DATABASE_FULL);
    const UpdateError* const detail = c_get_update_error_of(*transaction);
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->compnr, kNoCompnr);
    EXPECT_EQ(detail->extra, "no room");
}

TEST_F(Updates, AfterOtherChangesWereDroppedOnlyAnAbortHelps) {
    connect("db2(a)");
    // Both inserts travel in one request, and the failure of the first takes c1 down with it. A
    // commit would silently miss c1, so it is refused until the buffers are discarded.
    insert(*customers, "twice");
    insert(*customers, "c1");
    EXPECT_FALSE(c_flush_updates(*transaction));
    EXPECT_EQ(c_flush_before_commit(*transaction).error(), E_QDM_TRANSACTION_ABORTED);
    c_discard_update_buffers(*transaction);
    EXPECT_TRUE(c_flush_before_commit(*transaction));
}

TEST_F(Updates, MirrorsThatDisagreeCannotBeCommitted) {
    // Both servers receive the insert but the second one fails it, so the row exists on one mirror
    // and not on the other.
    connect("db2(a)&db2(b,update):Y");
    EXPECT_NE(insert(*customers, "c1", Flush::kNow), 0);
    EXPECT_EQ(requests(), "a dd tccom001; a update 1:1:c1; b dd tccom001; b update 1:1:c1");
    EXPECT_FALSE(c_flush_before_commit(*transaction));
}

TEST_F(Updates, AnAuditServerIsStartedAtNeedAndHearsLast) {
    environment.write("lib/audit_cols", "tccom001:*:A\n");
    connect("db2(a)");
    EXPECT_EQ(insert(*customers, "c1", Flush::kNow), 0);
    // The audit server is attached and prepared only after the database has taken the change, and
    // it receives the action under the same number.
    EXPECT_EQ(requests(),
              "a dd tccom001; a update 1:1:c1; audit attach; audit roles 0; audit columns; audit maps 0; "
              "audit open main; audit dd tccom001; audit update 1:1:c1");
}

TEST_F(Updates, AFlushThatSendsIsBracketedByTheFlushHookWhichALogonClears) {
    std::string calls;
    c_set_flush_hook([&calls](bool starting) { calls += starting ? "1" : "0"; });
    connect("db2(a)");
    insert(*customers, "c1");
    EXPECT_TRUE(c_flush_updates(*transaction));
    EXPECT_EQ(calls, "") << "the logon cleared the hook";

    // The logon removed the first hook, so it is set again here. The earlier flush with a pending
    // insert therefore left no trace in calls.
    c_set_flush_hook([&calls](bool starting) { calls += starting ? "1" : "0"; });
    EXPECT_TRUE(c_flush_updates(*transaction));
    EXPECT_EQ(calls, "") << "nothing was pending";
    insert(*customers, "c2");
    EXPECT_TRUE(c_flush_updates(*transaction));
    EXPECT_EQ(calls, "10");
    insert(*customers, "twice");
    EXPECT_FALSE(c_flush_updates(*transaction));
    EXPECT_EQ(calls, "1010") << "a failed flush ends too";
    // The hook holds a reference to the local string, so it must be removed before the string goes
    // out of scope.
    c_set_flush_hook(nullptr);
}

TEST_F(Updates, TheFlushHookHearsTheFlushOnlyOnceItsCounterChangesAreActions) {
    connect("db2(a)");
    ASSERT_TRUE(c_refcnt_row(*customers, row(*customers, "c1"), kDeleteCounter | kCounterIncrement));
    ASSERT_TRUE(c_refcnt_row(*customers, row(*customers, "c2"), kDeleteCounter | kCounterIncrement));
    // What the flush has made of them when the hook hears it start: a flush that fails before calls no hook.
    std::string calls;
    c_set_flush_hook([&](bool starting) {
        // The action list can be null, which counts as 0 entries. At the start both counter
        // changes are already in it, giving "1:2", and at the end it has been emptied, giving
        // "0:0".
        const qp_rds* const actions = customers->state->update->actions.get();
        calls += (starting ? "1:" : "0:") + std::to_string(actions ? actions->tot_entry : 0) + " ";
    });
    EXPECT_TRUE(c_flush_updates(*transaction));
    EXPECT_EQ(calls, "1:2 0:0 ");
    EXPECT_EQ(requests(), "a dd tccom001; a update 1:5:c1+1, 2:5:c2+1");
    c_set_flush_hook(nullptr);
}

}  // namespace
}  // namespace tarv

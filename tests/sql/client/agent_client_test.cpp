// The SQL agent client's handling of answers: what it queues for whom, what it delivers, and what it refuses. The
// conversation with a real agent over a pipe is shown in tests/sql/statement.
#include "sql/client/agent_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "db/client/fixture.h"
#include "db/client/state.h"
#include "db/common/errors.h"
#include "env/system/version.h"
#include "sql/base/exceptions.h"
#include "sql/base/hash_table.h"
#include "sql/client/schema.h"
#include "sql/client/table_instance.h"
#include "sql/support/sql_settings.h"
#include "sql/wire/column_descriptor.h"
#include "sql/wire/parameter.h"
#include "sql/wire/value_store.h"

namespace tarv {
namespace {

/// A tree that the agent reads as a table.
SQLTokenString query_tree() {
    SQLTokenString tree;
    tree.AddToken(SQLNWTRSTable);
    tree.AddMemory("tccom001");
    tree.AddBs2(0);
    tree.AddToken(SQLNWTNoIndexHints);
    return tree;
}

// A tree with a delete at its head. NewStatement() does not take it for a query, so the statement
// runs at Exec() and not with its first fetch.
SQLTokenString delete_tree() {
    SQLTokenString tree;
    tree.AddToken(SQLNWTETDelete);
    tree.AddMemory("tccom001");
    tree.AddBs2(0);
    tree.AddToken(SQLNWTNull);
    return tree;
}

/// The packed bytes of rows of one INTEGER column.
std::string integer_rows(std::initializer_list<int32_t> values) {
    SQLTokenString rows;
    for (const int32_t value : values) {
        // The same marker goes before each value, and the rows carry no count of their own: the
        // number of rows is passed separately to sql_answer_result_set().
        rows.AddMemory("\x80", 1);  // a value follows
        rows.AddBs4(value);
    }
    // Copied into a string, because the token string ends with this function.
    return std::string(rows.GetContent());
}

// Gives the native error of the SQLException that the call throws, or 0 if it returns normally. An
// exception of another type passes through and fails the test.
int32_t native_error_of(const std::function<void()>& call) {
    try {
        call();
    } catch (const SQLException& error) {
        return error.GetNativeError();
    }
    return 0;
}

// Works without a logon or an agent. The tests build answers by hand with the sql_answer_
// functions, pass them in through Receive() and then fetch, so a fetch can only deliver what is
// already queued for its statement.
class AgentClient : public testing::Test {
protected:
    /// A query statement whose rows go to one INTEGER column.
    int32_t NewQuery() {
        // All queries made here decode into the same `value`, so a fetch for one of them
        // overwrites what a fetch for another left there. Check the value before fetching again.
        const int32_t id = client.NewStatement(0, query_tree());
        SQLValueStore* const stores[] = {&value};
        const ColumnDescriptor* const descriptors[] = {&column};
        client.SetResultColumns(id, stores, descriptors);
        return id;
    }

    int32_t Receive(const SQLTokenString& answer) { return client.ReceivePackets(answer.GetContent()); }

    SQLNetAgentClient client;
    SQLValueStore value;
    ColumnDescriptor column{"n", QUARL_INTEGER, kColumnNullable};
};

TEST_F(AgentClient, IdsComeFromOneCounterAndTheTreeDecidesWhatIsAQuery) {
    const int32_t query = client.NewStatement(0, query_tree());
    // This uses up a number without making a statement, so the delete's id is two above the
    // query's.
    const int32_t mapper = client.NextId();
    const int32_t removal = client.NewStatement(16, delete_tree());
    EXPECT_EQ(mapper, query + 1);
    EXPECT_EQ(removal, mapper + 1);
    EXPECT_TRUE(client.Find(query)->is_query);
    EXPECT_FALSE(client.Find(removal)->is_query);
    EXPECT_EQ(client.Find(query)->state, kAgentNotCreated);
    EXPECT_EQ(client.Exec(query), 0) << "a query runs with its first fetch";

    client.RemoveStatement(query);
    EXPECT_EQ(client.Find(query), nullptr);
    EXPECT_THROW(client.Fetch(query), HashExNotExists);
    EXPECT_THROW(client.SetMaxRows(query, 1), HashExNotExists);
    // Here an unknown id ends the process, where the two calls above throw HashExNotExists. A
    // caller has no chance to catch it.
    EXPECT_DEATH(client.SetBufferSize(query, 1), "Unexpected SQLId: " + std::to_string(query));
}

TEST_F(AgentClient, RowsOfAResultSetAreDeliveredOneByOneAndTheEndOfTheSetEndsThem) {
    const int32_t id = NewQuery();
    const int32_t other = NewQuery();
    SQLTokenString answer;
    sql_answer_language_level(answer, 7);
    sql_answer_result_set(answer, id, 2, integer_rows({5, 6}));
    sql_answer_end_of_set(answer, other);
    sql_answer_end_of_set(answer, id);
    ASSERT_EQ(Receive(answer), 0);
    // Two rows in one result set are one packet, and the end of the set is the second. The
    // language level at the head of the answer is queued for nobody.
    EXPECT_EQ(client.Find(id)->received.size(), 2U);
    EXPECT_EQ(client.Find(other)->received.size(), 1U);

    ASSERT_EQ(client.Fetch(id), 1);
    EXPECT_EQ(value.GetInteger(), 5);
    // No Exec() was called: the delivery of a row is enough to leave the statement in the executed
    // state.
    EXPECT_EQ(client.Find(id)->state, kAgentExecuted);
    ASSERT_EQ(client.Fetch(id), 1);
    EXPECT_EQ(value.GetInteger(), 6);
    // The queued end of the set answers this fetch. Without it the client would have to ask an
    // agent, and this fixture has none.
    EXPECT_EQ(client.Fetch(id), 0);
    EXPECT_EQ(client.Fetch(other), 0);

    EXPECT_EQ(Receive(SQLTokenString()), 0) << "an empty answer";
}

TEST_F(AgentClient, SkipsWithinTheRowsAtHandSendNothing) {
    const int32_t id = NewQuery();
    SQLTokenString answer;
    sql_answer_result_set(answer, id, 3, integer_rows({1, 2, 3}));
    sql_answer_end_of_set(answer, id);
    ASSERT_EQ(Receive(answer), 0);
    ASSERT_EQ(client.Fetch(id), 1);
    // Row 1 was fetched and this skips row 2. The next call asks for five rows but finds just row
    // 3 before the end of the set, so it returns 1, the number of rows really skipped.
    EXPECT_EQ(client.SkipRows(id, 1), 1);
    EXPECT_EQ(value.GetInteger(), 2) << "a skipped row is decoded";
    EXPECT_EQ(client.SkipRows(id, 5), 1) << "the last row, and then the end of the set";

    // As many rows as are at hand: nothing is asked of the agent, which this statement could not even reach.
    const int32_t other = NewQuery();
    SQLTokenString block;
    sql_answer_result_set(block, other, 3, integer_rows({4, 5, 6}));
    ASSERT_EQ(Receive(block), 0);
    ASSERT_EQ(client.Fetch(other), 1);
    EXPECT_EQ(client.SkipRows(other, 2), 2);
    // One row fetched and two skipped use up the block of three. No end of set was queued here, so
    // looking even one row further would have needed the agent.
    EXPECT_EQ(client.Find(other)->row_set->RowsLeft(), 0);
}

TEST_F(AgentClient, ADiagnosticRecordIsTheStatementsErrorAndSetsItsState) {
    const int32_t id = NewQuery();
    SQLTokenString answer;
    // The record waits in the queue like any other packet: Receive() returns 0, and the exception
    // comes from this statement's next Fetch().
    sql_answer_diag_rec(answer, id, SQLNWTStmtAttached, "22012", 306, "Division by zero");
    ASSERT_EQ(Receive(answer), 0);
    try {
        client.Fetch(id);
        ADD_FAILURE() << "no error";
    } catch (const SQLException& error) {
        EXPECT_STREQ(error.GetSQLState(), "22012");
        EXPECT_EQ(error.GetNativeError(), 306);
        EXPECT_EQ(error.GetMessage(), "Division by zero");
    }
    // The state named in the record, SQLNWTStmtAttached, becomes the client's kAgentAttached. The
    // record has left the queue, so a later fetch does not report it again.
    EXPECT_EQ(client.Find(id)->state, kAgentAttached);
    EXPECT_TRUE(client.Find(id)->received.empty());
}

TEST_F(AgentClient, AnAnswerThatCannotBeTakenFailsTheStatementAndKeepsTheRest) {
    const int32_t id = NewQuery();
    const int32_t other = NewQuery();

    // An answer for a statement that the client does not know: the rest is queued all the same.
    SQLTokenString unknown;
    // Ids are handed out in ascending order by one counter, so this one has not been given to any
    // statement yet.
    sql_answer_end_of_set(unknown, other + 100);
    sql_answer_end_of_set(unknown, other);
    // This error comes out of Receive() itself, as there is no statement whose fetch could report
    // it later.
    EXPECT_EQ(native_error_of([&] { Receive(unknown); }), E_QDM_CONNECTION_LOST);
    EXPECT_EQ(client.Find(other)->received.size(), 1U);

    // A frame that runs past the answer.
    SQLTokenString cut;
    sql_answer_result_set(cut, id, 2, integer_rows({1, 2}));
    // Without its last three bytes the frame is longer than what arrives. It is refused as a
    // whole, so not even the first row, which is complete, reaches the queue.
    const std::string bytes(cut.GetContent().substr(0, static_cast<size_t>(cut.GetLength() - 3)));
    EXPECT_EQ(native_error_of([&] { client.ReceivePackets(bytes); }), E_QDM_CONNECTION_LOST);
    EXPECT_TRUE(client.Find(id)->received.empty());

    // A diagnostic record with a state that is none, and a result set whose rows are not all there.
    SQLTokenString bad_state;
    // Receive() takes this record without complaint. Its state is judged when Fetch() reads it,
    // which is why the error shows up one step later than for a cut frame.
    sql_answer_diag_rec(bad_state, id, 31, "HY000", 1, "state 31");
    ASSERT_EQ(Receive(bad_state), 0);
    EXPECT_EQ(native_error_of([&] { client.Fetch(id); }), E_QDM_CONNECTION_LOST);
    SQLTokenString short_rows;
    // Three rows are announced and one is there. Rows are decoded one at a time, so the first
    // fetch still succeeds and the second one fails.
    sql_answer_result_set(short_rows, id, 3, integer_rows({1}));
    ASSERT_EQ(Receive(short_rows), 0);
    ASSERT_EQ(client.Fetch(id), 1);
    EXPECT_EQ(native_error_of([&] { client.Fetch(id); }), E_QDM_CONNECTION_LOST);

    // Rows for a delete, and a processed-rows count for a query's fetch.
    const int32_t removal = client.NewStatement(0, delete_tree());
    SQLTokenString rows;
    sql_answer_result_set(rows, removal, 1, integer_rows({1}));
    // This count lands behind the end of set that `other` received at the start of the test, so it
    // takes two fetches to reach it.
    sql_answer_rows_processed(rows, other, 4);
    ASSERT_EQ(Receive(rows), 0);
    EXPECT_EQ(native_error_of([&] { client.Fetch(removal); }), E_QDM_CONNECTION_LOST);
    EXPECT_EQ(client.Fetch(other), 0) << "its end of set came first";
    EXPECT_EQ(native_error_of([&] { client.Fetch(other); }), E_QDM_CONNECTION_LOST);
}

TEST_F(AgentClient, ALanguageLevelIsSkippedAndEachStatementGetsItsAnswersInOrder) {
    const int32_t id = NewQuery();
    const int32_t other = NewQuery();
    SQLTokenString answer;
    sql_answer_language_level(answer, 5, 9);
    sql_answer_end_of_set(answer, other);
    sql_answer_rows_processed(answer, id, 4);
    sql_answer_end_of_set(answer, id);
    ASSERT_EQ(Receive(answer), 0);
    ASSERT_EQ(client.Find(id)->received.size(), 2U);
    // A copy, so that looking at the token leaves the queue as it is. The count was written before
    // the end of the set and therefore has to be in front.
    SQLTokenString first = client.Find(id)->received.front();
    EXPECT_EQ(first.PeekToken(), SQLNWTNrRowsProcessed);
    EXPECT_EQ(client.Find(other)->received.size(), 1U);
    EXPECT_EQ(Receive(SQLTokenString{}), 0);

    // Dictionaries asked for while no statement has sent anything: there is no session to supply them in.
    SQLTokenString missing;
    sql_answer_missing_dds(missing, {});
    // This failure is returned as -1 with the reason in qdm_errno, unlike a frame for an unknown
    // statement, which makes the same call throw.
    EXPECT_EQ(Receive(missing), -1);
    EXPECT_EQ(qdm_errno, E_QDM_NO_DD);
}

TEST_F(AgentClient, AResetDropsWhatWasReceived) {
    const int32_t id = NewQuery();
    SQLTokenString answer;
    sql_answer_result_set(answer, id, 2, integer_rows({1, 2}));
    ASSERT_EQ(Receive(answer), 0);
    ASSERT_EQ(client.Fetch(id), 1);
    // One of the two rows is still undelivered at this point, and the new limit has not been sent,
    // so the reset finds something to drop in the row set as well as in the pending settings.
    client.SetMaxRows(id, 3);
    client.ResetStatement(id);
    const SQLNetClientStatement& entry = *client.Find(id);
    EXPECT_TRUE(entry.received.empty());
    EXPECT_FALSE(entry.max_rows_pending);
    EXPECT_EQ(entry.row_set->RowsLeft(), 0);
    EXPECT_EQ(entry.state, kAgentExecuted) << "no server to send a break to";
}

TEST_F(AgentClient, AnEmptyBlockOfRowsLeavesTheAnswerToWhatFollowsIt) {
    const int32_t id = NewQuery();
    SQLTokenString answer;
    // A count of zero rows does not mean the end of the set. Fetch() has to go on to the next
    // packet, and here that one ends the set.
    sql_answer_result_set(answer, id, 0, "");
    sql_answer_end_of_set(answer, id);
    ASSERT_EQ(Receive(answer), 0);
    EXPECT_EQ(client.Fetch(id), 0);
}

TEST_F(AgentClient, AValueThatCannotBeBoundLeavesNoneOfItsListBehind) {
    const int32_t id = client.NewStatement(0, delete_tree());
    SQLParameter small, big;
    small.SetType(QUARL_INTEGER, 4, 1);
    SQLParameter::AssignChecked(small, 7);
    const std::string text(70000, 'x');
    big.SetType(QUARL_STRING, 70000, 1);
    big.GetValueStore().SetString(text);
    // Binds `small` on its own first. The list below starts with `small` again, so when `big` is
    // refused, a second entry for `small` may already be written. The count has to return to 1:
    // neither 2, with half a list kept, nor 0, with the earlier entry lost.
    client.AddParameter(id, small);
    SQLParameter* const list[] = {&small, &big};
    try {
        client.BindParams(id, list);
        ADD_FAILURE() << "a text over 65,535 bytes bound";
    } catch (const SQLException& error) {
        EXPECT_STREQ(error.GetSQLState(), "22001");
    }
    const SQLNetClientStatement& entry = *client.Find(id);
    EXPECT_EQ(entry.parameter_count, 1) << "the entry bound before the list";
    // Builds the bytes of one bound entry, the id followed by the value. Comparing them with the
    // statement's bytes shows that the text of the list was taken back together with the count.
    SQLTokenString one;
    one.AddBs4(small.GetId());
    one.AddValueStore(small.GetValueStore());
    EXPECT_EQ(entry.parameter_bytes.GetContent(), one.GetContent());
}

/// A client whose driver is a scripted one, with an SQL agent that answers every fetch with no rows.
class ScriptedAgentClient : public ClientFixture {
protected:
    // The schema cache is not part of the fixture, so whatever a test leaves in it would carry
    // over to the next one.
    ~ScriptedAgentClient() override { sql_schema_cache_clear(); }

    int32_t NewAttachedQuery() {
        // Needs a log_on() before it, since the session is started and the statement attached
        // here. A second call starts another session and overwrites trans_id.
        trans_id = qdm_start_session("main");
        const int32_t id = client.NewStatement(0, query_tree());
        SQLValueStore* const stores[] = {&value};
        const ColumnDescriptor* const descriptors[] = {&column};
        client.SetResultColumns(id, stores, descriptors);
        client.Attach(id, trans_id, *sql_table_instance("tccom001", 100));
        return id;
    }

    SQLNetAgentClient client;
    SQLValueStore value;
    ColumnDescriptor column{"n", QUARL_INTEGER, kColumnNullable};
    int32_t trans_id = 0;
};

TEST_F(ScriptedAgentClient, ADriverOfAnotherSQLProtocolIsRefusedWithTheVersionsOfBoth) {
    log_on("db2(a,protocol)");
    // Put together from the client's own version fields, so the test holds for any release. The
    // text stops where the server's version begins, and the cases below append that part.
    const std::string refusal = std::string("Version of client versus server not correct; client Karnet version ") +
                                version_field(kVersionRelease) + " (" + version_field(kVersionPortNumber) +
                                "), server Karnet version ";
    // Each call makes a new session and statement, so an earlier refusal cannot influence the next
    // one. If the attach succeeds the result is "attached", which equals none of the expected
    // messages.
    const auto refused = [&] {
        try {
            NewAttachedQuery();
        } catch (const SQLException& error) {
            EXPECT_STREQ(error.GetSQLState(), "QP999");
            EXPECT_EQ(error.GetNativeError(), E_QDM_WRONG_VERSION);
            return error.GetMessage();
        }
        return std::string("attached");
    };
    EXPECT_EQ(refused(), refusal) << "no driver has told its version";
    // The driver's version is read from the client state at each attach, so setting it here is
    // enough to change the message. An empty port version leaves out its parentheses as well:
    // "7.1c" against "7.1c (9.4)".
    client_state().driver_version = "7.1c";
    client_state().driver_port_version = "";
    EXPECT_EQ(refused(), refusal + "7.1c");
    client_state().driver_port_version = "9.4";
    EXPECT_EQ(refused(), refusal + "7.1c (9.4)");
}

TEST_F(ScriptedAgentClient, AFetchAsksTheAgentOnceAndAnAnswerWithoutRowsFailsIt) {
    log_on("db2(a)");
    const int32_t id = NewAttachedQuery();
    EXPECT_EQ(client.Exec(id), 0);
    // requests() returns what was sent since its last call. This one discards the requests of the
    // logon and the attach, so that the check below sees the fetch alone.
    requests();
    EXPECT_EQ(native_error_of([&] { client.Fetch(id); }), E_QDM_CONNECTION_LOST);
    // A single request, although the fetch failed: an answer with neither rows nor an end of set
    // is an error and not a reason to ask again. The number is the count of rows asked for.
    EXPECT_EQ(requests(), "a fetch 5");
}

TEST_F(ScriptedAgentClient, ADeleteWhoseExecutionIsNotAnsweredWithItsCountFails) {
    log_on("db2(a)");
    trans_id = qdm_start_session("main");
    const int32_t id = client.NewStatement(0, delete_tree());
    client.Attach(id, trans_id, *sql_table_instance("tccom001", 100));
    // A delete sends its request and reads the answer within Exec(), so the error appears here
    // without any fetch. The scripted answer holds no count of processed rows.
    EXPECT_EQ(native_error_of([&] { client.Exec(id); }), E_QDM_CONNECTION_LOST);
    // Other mismatches throw the same native error, so the log is what shows that Exec() met a
    // packet it did not expect.
    EXPECT_THAT(environment.logs(), testing::HasSubstr("SQLNetAgentClient::Exec: Unexpected packet"));
}

TEST_F(ScriptedAgentClient, AnExecutionAsksTheRowsOfTheResourceAsItStartsAndTheStatementsOwnFromTheNextFetch) {
    log_on("db2(a)");
    test::sql_settings().rds_full = 5;
    const int32_t id = NewAttachedQuery();
    // Each fetch fails because the scripted agent returns no rows, but its request is recorded
    // before that. The number of rows in that request is what this test compares.
    const auto fetch = [&] {
        EXPECT_EQ(native_error_of([&] { client.Fetch(id); }), E_QDM_CONNECTION_LOST);
        return requests();
    };
    requests();
    EXPECT_EQ(fetch(), "a fetch 5");
    test::sql_settings().rds_full = 9;
    EXPECT_EQ(fetch(), "a fetch 5") << "the execution under way keeps its rows";
    // A size of the statement's own takes effect at the next fetch, even in the middle of an
    // execution. Setting it to 0 gives it up again, and the resource is then read afresh: the next
    // request asks for 9, not for the 5 that this execution started with.
    client.SetBufferSize(id, 7);
    EXPECT_EQ(fetch(), "a fetch 7");
    client.SetBufferSize(id, 0);
    EXPECT_EQ(fetch(), "a fetch 9");
    test::sql_settings().rds_full = 3;
    // The reset ends the execution, so the fetch after it starts a new one and picks up the 3.
    client.ResetStatement(id);
    EXPECT_EQ(fetch(), "a fetch 3") << "a new execution";
    // The settings are shared with the other tests in the process, so the value from the start of
    // this test is put back.
    test::sql_settings().rds_full = 5;
}

TEST_F(ScriptedAgentClient, AStatementWhoseSessionEndedQueuesNothingUntilItIsAttachedAgain) {
    log_on("db2(a)");
    const int32_t id = NewAttachedQuery();
    const SQLNetClientStatement& entry = *client.Find(id);
    ASSERT_NE(entry.buffer, nullptr);
    // Ends the session beneath the statement, which stays in the client with its buffer. The logon
    // and NewAttachedQuery() have made the server and the session that are taken here.
    client.EndSession(*client_state().servers.front()->sessions.front());
    // The fetch has to notice the ended session before it writes anything. Checking only when the
    // request is sent would report the error too, but leave a prepare behind in the buffer.
    EXPECT_EQ(native_error_of([&] { client.Fetch(id); }), E_QDM_BAD_SESSION);
    EXPECT_EQ(entry.buffer->GetTokenString().GetLength(), 0) << "no prepare for another statement's request to carry";
}

}  // namespace
}  // namespace tarv

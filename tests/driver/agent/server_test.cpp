/*
 * Drives the driver's SQL agent with packed requests and checks its answer packets, the rows left
 * in the database and the trace, then checks the packing of result sets by itself. A typical agent
 * test fills a table, writes an execution tree into a token string, wraps it in a Prepare packet
 * and adds Attach, Exec and Fetch packets with the same statement id. Statements stay in the agent
 * between requests, so a test can go on with an id it used before. The format tests use an agent
 * of their own and no database. The row set tests compare the packed bytes with fixed bytes, with
 * a second plain packing, and with what the client's extractor reads back.
 */
#include "driver/agent/server.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>

#include "db/common/errors.h"
#include "db/common/row_action.h"
#include "driver/agent/schema.h"
#include "driver/agent/set_update.h"
#include "driver/agent/statement.h"
#include "driver/common/errors.h"
#include "driver/db2/db2_test.h"
#include "driver/framework/dictionary/columns.h"
#include "driver/framework/rows/languages.h"
#include "driver/framework/rows/row_actions.h"
#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/exec/expressions/constants.h"
#include "sql/wire/packets.h"
#include "sql/wire/row_extractor.h"

namespace tarv::driver::test {
namespace {

constexpr std::string_view kTable = "tcagt001";

/// What one SQL_MESSAGE answered, taken apart.
struct Answer {
    struct Packet {
        int16_t kind = 0;
        int32_t sql_id = 0;
        std::string bytes;  // from the kind on
    };
    std::vector<Packet> packets;

    // The kinds in the order of the reply, which lets a test check both which packets came and
    // their sequence.
    std::vector<int16_t> Kinds() const {
        std::vector<int16_t> kinds;
        for (const Packet& packet : packets) kinds.push_back(packet.kind);
        return kinds;
    }
    /// The SQLSTATE, native error and message of each diagnostic record.
    std::vector<std::string> Errors() const {
        std::vector<std::string> errors;
        for (const Packet& packet : packets) {
            if (packet.kind != SQLNWTDiagRec) continue;
            // An entry reads like "QP511 511 Unknown packet scope 9", so that a test can match its
            // parts by substring.
            const SQLDiagRecAnswer diag = sql_read_diag_rec(packet.bytes);
            errors.push_back(diag.sqlstate + " " + std::to_string(diag.native_error) + " " + diag.message);
        }
        return errors;
    }
};

/// A table of keys, texts and numbers behind the driver's SQL agent, driven through SQL_MESSAGE requests.
class AgentServer : public Db2Test {
protected:
    // The trace fixtures further down replace this method instead of calling it, since they have
    // to pass their own resource line to the one connect.
    void SetUp() override {
        sql_net_agent_plug_in();
        connect();
    }

    static TableDescription description() {
        return describe(kTable, {kKey, {"name", QDM_STRING, 4}, {"amount", QDM_LONG}});
    }

    /// Rows 1 to `rows`: name "n<key>", amount key * 10.
    void Fill(int32_t rows) {
        // Creating the table also gives the driver its dictionary, which Column, ColumnRef and
        // Decode need. A test that calls one of them has to fill or create its table first.
        dbs_table& table = create(description());
        for (int32_t key = 1; key <= rows; ++key) {
            std::string row = row_of(table.dd, {key});
            const dbs_column& name = *dbs_dd_find_column(table.dd, "name");
            // The text is padded to the column's full width, "n7" to "n7" and two blanks, so that
            // the replacement has the length of what it replaces and the later offsets in the row
            // stay right.
            row.replace(name.offset, name.size, padded("n" + std::to_string(key), name.size, ' '));
            const dbs_column& amount = *dbs_dd_find_column(table.dd, "amount");
            std::string bytes;
            // The number goes into the row as its four raw bytes: key 3 gets the amount 30.
            ByteWriter(bytes).write<int32_t>(key * 10);
            row.replace(amount.offset, bytes.size(), bytes);
            ASSERT_EQ(insert(table, row), 0) << environment.logs();
        }
        // Committed, so that a later D_ABORT undoes the changes of the test and not these rows.
        ASSERT_EQ(end(D_COMMIT), 0);
    }

    // Packs a request into one SQL_MESSAGE call and cuts the reply into its packets. Reading a
    // head also moves past the packet's body, so the loop goes from head to head, and start and
    // Length() say which bytes to copy out.
    static Answer Send(const SQLTokenString& request) {
        const SqlMessage answer = call(SqlMessage{std::string(request.GetContent())});
        SQLTokenString in(answer.packets.data(), static_cast<int32_t>(answer.packets.size()));
        Answer taken;
        while (!in.AtEnd()) {
            const SQLAnswerPacket packet = sql_read_answer_head(in);
            taken.packets.push_back({packet.kind, packet.sql_id, answer.packets.substr(packet.start, packet.Length())});
        }
        return taken;
    }

    // The position in the schema, which is in name order and not in the order of the description:
    // amount is 0, key 1, name 2, and the added rcd_utc 3.
    static int32_t Column(std::string_view name) { return sql_schema_get_dd(kTable, 100)->FindColumnIndex(name); }

    // Trees are written in prefix order: a node's token, then its own fields, then its operands or
    // inputs. A table is a leaf, so it ends the branch it stands in. It needs no dictionary,
    // unlike a column reference.
    static void TableLeaf(SQLTokenString& tree, std::string_view table = kTable) {
        tree.AddToken(SQLNWTRSTable);
        tree.AddMemory(table);
        tree.AddBs2(100);
        tree.AddToken(SQLNWTNoIndexHints);
    }
    static void ColumnRef(SQLTokenString& tree, std::string_view name) {
        tree.AddToken(SQLNWTVEColRef);
        tree.AddBs2(0);
        // The column travels as its schema position, so the dictionary has to be loaded when the
        // tree is written, not just when it is run.
        tree.AddBs2(static_cast<int16_t>(Column(name)));
    }
    static void Integer(SQLTokenString& tree, int32_t value) {
        tree.AddToken(SQLNWTVEIntegerConst);
        tree.AddBs4(value);
    }
    // Writes the place of a parameter, not its value. The value comes later in a Bind packet that
    // names the same id. A string parameter is declared with length 4, the width of the name
    // column, and other types with 0.
    static void Parameter(SQLTokenString& tree, int32_t id, int32_t type = QUARL_INTEGER) {
        tree.AddToken(SQLNWTVEParameterRef);
        tree.AddBs4(id);
        tree.AddType(type);
        tree.AddBs4(type == QUARL_STRING ? 4 : 0);
        tree.AddBs4(1);
    }
    // The column is the left operand and the number the right one, so SQLNWTSCGreaterThan with
    // "key" and 8 means key > 8.
    static void Compare(SQLTokenString& tree, int16_t token, std::string_view column, int32_t value) {
        tree.AddToken(token);
        tree.AddBs2(1);
        ColumnRef(tree, column);
        Integer(tree, value);
    }

    /// The keys of the table, read through a query statement of the agent.
    std::vector<int32_t> Keys(int32_t id = 90) {
        SQLTokenString tree, request;
        TableLeaf(tree);
        sql_packet_prepare(request, id, 0, tree);
        sql_packet_attach(request, id, s_id);
        sql_packet_statement(request, id, SQLNWTPacketExec);
        sql_packet_fetch(request, id, 1000);
        sql_packet_statement(request, id, SQLNWTPacketDestroy);
        return Decode(Send(request), "key");
    }

    /// The values of one integer column in the result sets of an answer.
    static std::vector<int32_t> Decode(const Answer& answer, std::string_view column) {
        const SQLSchemaPtr schema = sql_schema_get_dd(kTable, 100);
        std::vector<SQLValueStore> values(static_cast<size_t>(schema->GetNumCols()));
        std::vector<SQLValueStore*> destinations;
        std::vector<const ColumnDescriptor*> descriptors;
        for (int32_t i = 0; i < schema->GetNumCols(); ++i) {
            destinations.push_back(&values[static_cast<size_t>(i)]);
            descriptors.push_back(&schema->GetColumnDescriptor(i));
        }
        SQLNetworkRowSetRowExtractor extractor(destinations, descriptors);
        std::vector<int32_t> found;
        for (const Answer::Packet& packet : answer.packets) {
            // Other packets, such as the end of a set or a diagnostic record, are passed over, so
            // a caller that cares about them has to check Kinds() or Errors() too.
            if (packet.kind != SQLNWTResultSet) continue;
            extractor.StartResultSet(SQLTokenString(packet.bytes.data(), static_cast<int32_t>(packet.bytes.size())));
            while (extractor.NextRow() != 0) found.push_back(values[static_cast<size_t>(Column(column))].GetInteger());
        }
        return found;
    }

    /// Prepares, attaches and executes a set delete or update of `tree`; answers the rows processed or -1.
    int32_t Change(const SQLTokenString& tree, std::span<const SQLBoundParam> params = {}, int32_t id = 5) {
        SQLTokenString request;
        sql_packet_prepare(request, id, 0, tree);
        sql_packet_attach(request, id, s_id);
        // Without parameters no Bind packet is sent at all.
        if (!params.empty()) sql_packet_bind_params(request, id, params);
        sql_packet_statement(request, id, SQLNWTPacketExec);
        const Answer answer = Send(request);
        // An expectation and not an assertion, since a method that returns a value cannot use
        // ASSERT. After an error the loop still looks for a count.
        EXPECT_THAT(answer.Errors(), testing::IsEmpty()) << environment.logs();
        for (const Answer::Packet& packet : answer.packets) {
            if (packet.kind == SQLNWTNrRowsProcessed) return sql_read_answer_count(packet.bytes);
        }
        // Tells a statement that answered no count from one that processed 0 rows.
        return -1;
    }

    // Writes the head of a delete and lets the callback add the search condition. The callback is
    // a plain function pointer, so a lambda passed here cannot capture. A condition of SQLNWTNull
    // stands for none and deletes every row.
    static SQLTokenString Delete(void (*condition)(SQLTokenString&)) {
        SQLTokenString tree;
        tree.AddToken(SQLNWTETDelete);
        tree.AddMemory(kTable);
        tree.AddBs2(100);
        condition(tree);
        return tree;
    }
};

TEST_F(AgentServer, RunsAQueryAndPacksItsRowsPageByPage) {
    Fill(5);
    SQLTokenString tree, request;
    TableLeaf(tree);
    sql_packet_prepare(request, 1, 0, tree);
    sql_packet_attach(request, 1, s_id);
    sql_packet_statement(request, 1, SQLNWTPacketExec);
    EXPECT_TRUE(Send(request).packets.empty()) << "Prepare, Attach and Exec of a query answer nothing";

    request.Reset();
    sql_packet_fetch(request, 1, 3);
    Answer answer = Send(request);
    // A page filled to its limit comes without an end mark, even though rows 4 and 5 are still to
    // be read.
    EXPECT_THAT(answer.Kinds(), ElementsAre(SQLNWTResultSet));
    EXPECT_THAT(Decode(answer, "key"), ElementsAre(1, 2, 3));

    request.Reset();
    // Rows 4 and 5 are left. The first of these fetches gets both and, being short, the end mark
    // with them, as the test of parked packets shows for a single fetch. The two fetches after it
    // add one more mark between them.
    sql_packet_fetch(request, 1, 5);
    sql_packet_fetch(request, 1, 5);
    sql_packet_fetch(request, 1, 0);
    answer = Send(request);
    EXPECT_THAT(answer.Kinds(), ElementsAre(SQLNWTResultSet, SQLNWTEndOfSet, SQLNWTEndOfSet));
    EXPECT_THAT(Decode(answer, "amount"), ElementsAre(40, 50));

    // Break and Close bring it back; a second Exec reads from the start.
    request.Reset();
    sql_packet_statement(request, 1, SQLNWTPacketBreak);
    sql_packet_statement(request, 1, SQLNWTPacketExec);
    // The skip answers how many rows it passed over, here 2, so the fetch that follows it starts
    // at key 3.
    sql_packet_skip_rows(request, 1, 2, 10);
    sql_packet_fetch(request, 1, 1);
    answer = Send(request);
    ASSERT_THAT(answer.Kinds(), ElementsAre(SQLNWTNrRowsProcessed, SQLNWTResultSet));
    EXPECT_EQ(sql_read_answer_count(answer.packets[0].bytes), 2);
    EXPECT_THAT(Decode(answer, "key"), ElementsAre(3));

    request.Reset();
    // The language level belongs to no statement and is answered in any case. It shows that the
    // request was worked through although the fetch after the Destroy leaves no packet.
    sql_packet_language_level(request);
    sql_packet_statement(request, 1, SQLNWTPacketDestroy);
    sql_packet_fetch(request, 1, 1);
    answer = Send(request);
    EXPECT_THAT(answer.Kinds(), ElementsAre(SQLNWTLanguageLevel)) << "a destroyed statement answers nothing";
    EXPECT_EQ(sql_net_agent_server().SQLNetAgentServerFindStmt(1), nullptr);
}

TEST_F(AgentServer, AnswersWhatAClientGetsWrongAndGoesOn) {
    Fill(2);
    SQLTokenString tree, request;
    TableLeaf(tree);
    sql_packet_prepare(request, 1, 0, tree);
    // An unknown scope, a session packet and an unknown statement packet type.
    for (const int16_t scope : {int16_t{9}, int16_t{SQLNWTPacketForSession}}) {
        // sql_packet_begin answers where the frame's length stands, and sql_packet_end fills it in
        // once the content is known. These frames are written by hand because the helpers write
        // valid scopes.
        const int32_t frame = sql_packet_begin(request);
        request.AddToken(scope);
        request.AddToken(SQLNWTPacketExec);
        sql_packet_end(request, frame);
    }
    sql_packet_statement(request, 1, 99);
    // A driver session that does not exist, then one that does.
    sql_packet_attach(request, 1, 7777);
    sql_packet_attach(request, 1, s_id);
    // A parameter the tree does not have, and a value type that does not exist.
    SQLValueStore value;
    value.SetInteger(1);
    const SQLBoundParam unknown_id[] = {{42, &value}};
    sql_packet_bind_params(request, 1, unknown_id);
    // Written by hand, because the helper takes its type from a real value. The id 42 is as
    // unknown as before, yet the record names type 109, so the value's type is read before the id
    // is looked up.
    int32_t frame = sql_packet_begin(request);
    request.AddToken(SQLNWTPacketForStmt);
    request.AddBs4(1);
    request.AddToken(SQLNWTPacketBindParams);
    request.AddBs4(1);
    request.AddBs4(42);
    request.AddToken(109);
    sql_packet_end(request, frame);
    // A statement left in a failed bind ignores Exec.
    sql_packet_statement(request, 1, SQLNWTPacketExec);
    sql_packet_fetch(request, 1, 10);
    // A frame longer than the request ends it.
    frame = sql_packet_begin(request);
    request.AddToken(SQLNWTPacketForDriver);
    // Puts a length of 500 in place of the real one, far more than the bytes left. Where the next
    // frame starts can then no longer be known, which is why this error comes last in the request.
    request.SetBs4At(500, frame);

    const Answer answer = Send(request);
    const std::vector<std::string> errors = answer.Errors();
    // Seven records for seven mistakes, in the order of the request. The Exec and Fetch after the
    // failed binds add none, and no result set either.
    ASSERT_EQ(errors.size(), 7u) << testing::PrintToString(errors);
    EXPECT_THAT(errors[0], HasSubstr("QP511 511 Unknown packet scope 9"));
    EXPECT_THAT(errors[1], HasSubstr("QP511 511 Unknown packet type 16"));
    EXPECT_THAT(errors[2], HasSubstr("QP511 511 Unknown packet type 99"));
    EXPECT_THAT(errors[3], HasSubstr("518"));
    EXPECT_THAT(errors[4], HasSubstr("Unexpected ParamId 42"));
    EXPECT_THAT(errors[5], HasSubstr("Unexpected parameter type 109"));
    EXPECT_THAT(errors[6], HasSubstr("runs past the request"));
    EXPECT_EQ(std::ranges::count(answer.Kinds(), SQLNWTResultSet), 0);
    const SQLDiagRecAnswer failed_bind = sql_read_diag_rec(answer.packets[5].bytes);
    EXPECT_EQ(failed_bind.state, SQLNWTStmtExecuted) << "a failed bind is reported as state 2";
}

TEST_F(AgentServer, ATreeThatTheOptimiserCannotTakeFailsItsStatementAndTheServerGoesOn) {
    Fill(3);
    // A filter over a sort, which no plan of the engine builds: the sort never takes a filter. Its key is one
    // language of the column, which the table leaf leaves to the sort.
    SQLTokenString tree, request;
    // The filter writes its condition first and its input after it. The input is the sort, which
    // in turn has the table as its input.
    tree.AddToken(SQLNWTRSFilter);
    Compare(tree, SQLNWTSCGreaterThan, "key", 1);
    tree.AddToken(SQLNWTRSSort);
    tree.AddBs2(1);
    tree.AddBs2(static_cast<int16_t>(Column("name")));
    tree.AddBs2(0);
    tree.AddToken(SQLNWTDescending);
    TableLeaf(tree);
    sql_packet_prepare(request, 3, 0, tree);
    sql_packet_attach(request, 3, s_id);
    sql_packet_statement(request, 3, SQLNWTPacketExec);
    sql_packet_fetch(request, 3, 10);
    const Answer answer = Send(request);
    EXPECT_EQ(std::ranges::count(answer.Kinds(), SQLNWTResultSet), 0);
    const std::vector<std::string> errors = answer.Errors();
    ASSERT_FALSE(errors.empty());
    // The first record is the one of the Prepare. The packets after it name a statement that was
    // not kept, so it is the cause and not a consequence that is checked.
    EXPECT_THAT(errors[0], HasSubstr("Unexpected message SQLRSSort::PushFilter"));
    EXPECT_EQ(sql_net_agent_server().SQLNetAgentServerFindStmt(3), nullptr);
    // Keys() prepares, runs and destroys a statement in the same agent, so it would fail if the
    // broken Prepare had left the agent in a bad state.
    EXPECT_THAT(Keys(), ElementsAre(1, 2, 3)) << "the server serves the next statement";
}

TEST_F(AgentServer, ASecondPrepareReplacesTheFirstAndDeadlinesDoNotWrap) {
    Fill(3);
    SQLTokenString tree, request;
    TableLeaf(tree);
    sql_packet_prepare(request, 1, 0, tree);
    sql_packet_attach(request, 1, s_id);
    sql_packet_statement(request, 1, SQLNWTPacketExec);
    sql_packet_fetch(request, 1, 1);
    // Leaves the statement in the middle of its rows, so that the Prepare below replaces one that
    // is executed and still has two rows to give.
    EXPECT_THAT(Decode(Send(request), "key"), ElementsAre(1));

    // The same id prepared again is a new statement, not yet attached: it answers nothing until it is.
    request.Reset();
    sql_packet_prepare(request, 1, 0, tree);
    sql_packet_statement(request, 1, SQLNWTPacketExec);
    sql_packet_fetch(request, 1, 10);
    EXPECT_TRUE(Send(request).packets.empty());
    // The new statement took the place of the old one under the id and was not added beside it.
    EXPECT_EQ(sql_net_agent_server().StatementCount(), 1);

    // The seconds are added to the time in 64 bits: the largest time-out is no deadline already passed.
    request.Reset();
    sql_packet_attach(request, 1, s_id);
    sql_packet_set_time_out(request, 1, INT32_MAX);
    sql_packet_statement(request, 1, SQLNWTPacketExec);
    sql_packet_fetch(request, 1, 10);
    Answer answer = Send(request);
    EXPECT_THAT(answer.Errors(), testing::IsEmpty());
    EXPECT_THAT(Decode(answer, "key"), ElementsAre(1, 2, 3)) << "the new statement reads from the start";

    // A deadline in the past ends the next fetch with a record.
    request.Reset();
    // The statement has been executed by the request before, so it is broken off first and then
    // executed again under the new time-out.
    sql_packet_statement(request, 1, SQLNWTPacketBreak);
    sql_packet_set_time_out(request, 1, -5);
    sql_packet_statement(request, 1, SQLNWTPacketExec);
    sql_packet_fetch(request, 1, 10);
    answer = Send(request);
    // Break, the time-out and Exec answer nothing, so the single record belongs to the fetch, and
    // no row comes with it.
    EXPECT_THAT(answer.Kinds(), ElementsAre(SQLNWTDiagRec));

    // A Prepare that fails registers nothing and is reported as not created.
    request.Reset();
    SQLTokenString bad;
    // A token that starts no tree, so the Prepare fails while the tree is being read.
    bad.AddToken(9999);
    sql_packet_prepare(request, 2, 0, bad);
    answer = Send(request);
    ASSERT_THAT(answer.Kinds(), ElementsAre(SQLNWTDiagRec));
    EXPECT_EQ(sql_read_diag_rec(answer.packets[0].bytes).state, SQLNWTStmtNotCreated);
    EXPECT_EQ(sql_net_agent_server().SQLNetAgentServerFindStmt(2), nullptr);
}

TEST_F(AgentServer, ParksThePacketsOfAMissingDictionaryUntilItIsSent) {
    // No Fill here: the table's dictionary is unknown to the driver, and the tree is a bare table
    // leaf because a column reference could not be written yet.
    SQLTokenString tree, request;
    TableLeaf(tree);
    sql_packet_prepare(request, 3, 0, tree);
    sql_packet_attach(request, 3, s_id);
    sql_packet_statement(request, 3, SQLNWTPacketExec);
    sql_packet_fetch(request, 3, 10);
    // A second statement on the same table, which checks that the answer lists a table once even
    // when two Prepares need it.
    SQLTokenString second;
    TableLeaf(second);
    sql_packet_prepare(request, 4, 0, second);
    Answer answer = Send(request);
    // The one answer to five packets. Had the Attach, Exec and Fetch gone on without the
    // statement, they would have been lost and not kept for later.
    ASSERT_THAT(answer.Kinds(), ElementsAre(SQLNWTMissingDDs));
    EXPECT_EQ(dbs_errno, E_QDM_NO_DD) << "the request's return value";
    const std::vector<SQLMissingDD> missing = sql_read_missing_dds(answer.packets[0].bytes);
    ASSERT_EQ(missing.size(), 1u) << "each table once";
    EXPECT_EQ(missing[0].name, kTable);
    EXPECT_EQ(missing[0].company, 100);

    // Creates the table and so brings the dictionary, by way of other calls to the driver. The
    // parked packets have to survive these.
    Fill(2);
    request.Reset();
    sql_packet_handle_pending(request);
    answer = Send(request);
    // The parked Prepare, Attach, Exec and Fetch of statement 3 run now: 10 rows asked for, 2
    // found, so the rows and the end mark come together. Statement 4 was just prepared and answers
    // nothing.
    EXPECT_THAT(answer.Kinds(), ElementsAre(SQLNWTResultSet, SQLNWTEndOfSet)) << environment.logs();
    EXPECT_EQ(dbs_errno, 0) << "cleared before each request";
    EXPECT_NE(sql_net_agent_server().SQLNetAgentServerFindStmt(4), nullptr);
    EXPECT_TRUE(Send(request).packets.empty()) << "the parked packets run once";
}

TEST_F(AgentServer, DeletesTheRowsOfASearchCondition) {
    // The cases below share these ten rows and nothing is undone between them, so a case starts
    // from the keys that the one before it left. A new case has to fit the row list at its place.
    Fill(10);
    struct Case {
        const char* name;
        void (*condition)(SQLTokenString&);
        std::vector<int32_t> left;
    };
    const Case cases[] = {
        {"key > 8", [](SQLTokenString& t) { Compare(t, SQLNWTSCGreaterThan, "key", 8); }, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"NOT (key < 7 OR amount = 10)",
         [](SQLTokenString& t) {
             // Keys 1 to 8 are left at this point. Keys 1 to 6 meet key < 7, and the amount 10 is
             // that of key 1, so the negation holds for 7 and 8.
             t.AddToken(SQLNWTSCNot);
             t.AddToken(SQLNWTSCOr);
             t.AddBs2(2);
             Compare(t, SQLNWTSCLessThan, "key", 7);
             Compare(t, SQLNWTSCEquals, "amount", 10);
         },
         {1, 2, 3, 4, 5, 6}},
        {"key BETWEEN 2 AND 3 AND name LIKE 'n%'",
         [](SQLTokenString& t) {
             // The number after AND and OR is the count of conditions that follow. The LIKE holds
             // for every name in the table, so the BETWEEN decides and keys 2 and 3 go.
             t.AddToken(SQLNWTSCAnd);
             t.AddBs2(2);
             t.AddToken(SQLNWTSCBetween);
             t.AddBs2(1);
             ColumnRef(t, "key");
             Integer(t, 2);
             Integer(t, 3);
             t.AddToken(SQLNWTSCLikeAnsi);
             ColumnRef(t, "name");
             t.AddToken(SQLNWTVEStringConst);
             t.AddMemory("n%");
             t.AddToken(SQLNWTNull);
         },
         {1, 4, 5, 6}},
        {"key IN (1, 4 + 1)",
         [](SQLTokenString& t) {
             t.AddToken(SQLNWTSCInSet);
             ColumnRef(t, "key");
             // Two list entries follow, and the second is a sum of two constants, so the list is
             // (1, 5). Of the keys 1, 4, 5 and 6, the first and the third go.
             t.AddBs2(2);
             Integer(t, 1);
             t.AddToken(SQLNWTVEAdd);
             Integer(t, 4);
             Integer(t, 1);
         },
         {4, 6}},
        {"amount = (SELECT amount FROM tcagt001 WHERE key = 4)",
         [](SQLTokenString& t) {
             t.AddToken(SQLNWTSCEquals);
             t.AddBs2(1);
             ColumnRef(t, "amount");
             t.AddToken(SQLNWTVEScalarSubquery);
             // The subquery is a projection to one column over a filter over the table. Key 4 has
             // the amount 40, and the outer comparison finds the same row again, so key 4 goes.
             t.AddToken(SQLNWTRSProject);
             t.AddToken(SQLNWTAll);
             t.AddBs2(1);
             ColumnRef(t, "amount");
             t.AddToken(SQLNWTRSFilter);
             Compare(t, SQLNWTSCEquals, "key", 4);
             TableLeaf(t);
         },
         {6}},
    };
    for (const Case& c : cases) {
        const SQLTokenString tree = Delete(c.condition);
        const int32_t before = static_cast<int32_t>(Keys().size());
        // The expected count is derived from the rows themselves: in the first case 10 rows before
        // and 8 to be left make 2 deleted.
        EXPECT_EQ(Change(tree), before - static_cast<int32_t>(c.left.size())) << c.name;
        EXPECT_EQ(Keys(), c.left) << c.name;
    }
    // A session that the driver does not have: the line on standard output, and the statement is refused.
    SQLTokenString request;
    // The delete has no condition on purpose: had it run, it would have emptied the table. That
    // key 6 is still there shows that it did not.
    sql_packet_prepare(request, 6, 0, Delete([](SQLTokenString& t) { t.AddToken(SQLNWTNull); }));
    sql_packet_attach(request, 6, 7777);
    sql_packet_statement(request, 6, SQLNWTPacketExec);
    testing::internal::CaptureStdout();
    const Answer refused = Send(request);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "SQLETQDBDelete::Prepare attach failed, session id invalid\n");
    EXPECT_THAT(refused.Errors(), ElementsAre(HasSubstr("518 Invalid session code specified")));
    EXPECT_EQ(Keys(), std::vector<int32_t>{6});
    // No condition: every row.
    EXPECT_EQ(Change(Delete([](SQLTokenString& t) { t.AddToken(SQLNWTNull); })), 1);
    EXPECT_THAT(Keys(), testing::IsEmpty());
    EXPECT_EQ(end(D_COMMIT), 0);
}

TEST_F(AgentServer, DeletesBySubqueriesAndNullTestsOfExpressions) {
    Fill(8);
    // SELECT key FROM tcagt001 WHERE amount <op> value
    const auto keys_where = [](SQLTokenString& t, int16_t op, int32_t value) {
        t.AddToken(SQLNWTRSProject);
        t.AddToken(SQLNWTAll);
        t.AddBs2(1);
        ColumnRef(t, "key");
        t.AddToken(SQLNWTRSFilter);
        Compare(t, op, "amount", value);
        TableLeaf(t);
    };
    // Writes IS NULL over a computed value: the operator's token comes first and its two operands
    // follow. No row here holds a NULL, so the test is false for each.
    const auto sum_is_null = [](SQLTokenString& t, int16_t op) {
        t.AddToken(SQLNWTSCIsNull);
        t.AddToken(op);
        ColumnRef(t, "amount");
        ColumnRef(t, "key");
    };
    struct Case {
        const char* name;
        // A std::function, since these lambdas capture the two helpers above. For the same reason
        // the loop writes the delete's head itself instead of calling Delete().
        std::function<void(SQLTokenString&)> condition;
        int32_t deleted;
        std::vector<int32_t> left;
    };
    const Case cases[] = {
        {"key IN (SELECT key ... WHERE amount > 60)",
         [&](SQLTokenString& t) {
             t.AddToken(SQLNWTSCInSubquery);
             ColumnRef(t, "key");
             keys_where(t, SQLNWTSCGreaterThan, 60);
         },
         2,
         {1, 2, 3, 4, 5, 6}},
        {"(amount + key) IS NULL", [&](SQLTokenString& t) { sum_is_null(t, SQLNWTVEAdd); }, 0, {1, 2, 3, 4, 5, 6}},
        {"NOT (amount * key) IS NULL AND EXISTS (SELECT key ... WHERE amount = 60) AND key > 5",
         [&](SQLTokenString& t) {
             // Three conditions follow. The first two are true for the rows left, because none is
             // NULL and key 6 has the amount 60. So key > 5 decides, and the row that EXISTS
             // relies on is the one deleted.
             t.AddToken(SQLNWTSCAnd);
             t.AddBs2(3);
             t.AddToken(SQLNWTSCNot);
             sum_is_null(t, SQLNWTVEMultiply);
             t.AddToken(SQLNWTSCExists);
             keys_where(t, SQLNWTSCEquals, 60);
             Compare(t, SQLNWTSCGreaterThan, "key", 5);
         },
         1,
         {1, 2, 3, 4, 5}},
        {"NOT key IN (SELECT key ... WHERE amount <= 20)",
         [&](SQLTokenString& t) {
             // Keys 1 and 2 have amounts up to 20, so the negated IN holds for 3, 4 and 5.
             t.AddToken(SQLNWTSCNot);
             t.AddToken(SQLNWTSCInSubquery);
             ColumnRef(t, "key");
             keys_where(t, SQLNWTSCLessThanOrEquals, 20);
         },
         3,
         {1, 2}},
    };
    for (const Case& c : cases) {
        SQLTokenString tree;
        tree.AddToken(SQLNWTETDelete);
        tree.AddMemory(kTable);
        tree.AddBs2(100);
        c.condition(tree);
        EXPECT_EQ(Change(tree), c.deleted) << c.name;
        EXPECT_EQ(Keys(), c.left) << c.name;
    }
    // Undoes the deletes of all the cases, which ran in one transaction.
    EXPECT_EQ(end(D_ABORT), 0);
}

TEST_F(AgentServer, DeletesByASubqueryOverAnOuterJoin) {
    Fill(12);
    // The columns of a join are numbered through: the left table's first, then the right table's.
    // A column of the right table is its own position plus this width, so with four columns the
    // right key is 4 + 1 = 5.
    const int16_t width = static_cast<int16_t>(sql_schema_get_dd(kTable, 100)->GetNumCols());
    // key IN (SELECT a.key FROM tcagt001 a LEFT JOIN tcagt001 b ON a.key = b.amount WHERE b.key <test>): only key 10
    // meets an amount, that of row 1.
    const auto unmatched = [&](int16_t test) {
        SQLTokenString tree;
        tree.AddToken(SQLNWTETDelete);
        tree.AddMemory(kTable);
        tree.AddBs2(100);
        tree.AddToken(SQLNWTSCInSubquery);
        ColumnRef(tree, "key");
        tree.AddToken(SQLNWTRSProject);
        tree.AddToken(SQLNWTAll);
        tree.AddBs2(1);
        ColumnRef(tree, "key");
        tree.AddToken(SQLNWTRSFilter);
        tree.AddToken(test);
        tree.AddToken(SQLNWTVEColRef);
        tree.AddBs2(0);
        tree.AddBs2(static_cast<int16_t>(width + Column("key")));
        // The join gives its type and its condition before its two inputs, which are the same
        // table twice.
        tree.AddToken(SQLNWTRSJoin);
        tree.AddToken(SQLNWTJoinTypeLeft);
        tree.AddToken(SQLNWTSCEquals);
        tree.AddBs2(1);
        ColumnRef(tree, "key");
        tree.AddToken(SQLNWTVEColRef);
        tree.AddBs2(0);
        tree.AddBs2(static_cast<int16_t>(width + Column("amount")));
        TableLeaf(tree);
        TableLeaf(tree);
        return tree;
    };
    // The amounts run from 10 to 120 and the keys from 1 to 12, so one pair is equal. The 11 keys
    // without a partner get NULL for the right table's columns and are deleted.
    EXPECT_EQ(Change(unmatched(SQLNWTSCIsNull)), 11);
    EXPECT_EQ(Keys(), std::vector<int32_t>{10});
    EXPECT_EQ(end(D_ABORT), 0);
}

TEST_F(AgentServer, DeletesByTheTextOfOneLanguage) {
    constexpr std::string_view kTranslated = "tcagt002";
    dbs_table& table = create(describe(kTranslated, {kKey, {"desc", QDM_STRING, 6, kColumnMultiLanguage, 3}}));
    const dbs_column& desc = *dbs_dd_find_column(table.dd, "desc");
    // One line per key, with the texts in the order of the column's language slots.
    const std::vector<std::vector<std::string>> texts = {
        {"one", "een", "eins"}, {"two", "twee", "zwei"}, {"three", "drie", "drei"}};
    dbs_cursor& cursor = *dbs_find_table(session(), table.dd.name, 100, CursorUse::kUpdate);
    for (int32_t key = 1; key <= 3; ++key) {
        std::string row = row_of(table.dd, {key});
        for (int slot = 0; slot < 3; ++slot) {
            // The slots of a multi-language column are written one by one at their own offsets. In
            // each, six bytes of text are followed by one byte for the language, '@', 'A' and 'B'
            // for slots 0, 1 and 2.
            const size_t at = static_cast<size_t>(slot_offset(desc, slot));
            row.replace(at, 6, padded(texts[static_cast<size_t>(key - 1)][static_cast<size_t>(slot)], 6));
            row[at + 6] = static_cast<char>('@' + slot);  // a text in the slot's own language
        }
        std::string action;
        // The row action is three 32-bit words and then the row's bytes. The rows go in through
        // the driver's own interface, not through the agent that is being tested.
        for (const uint32_t word : {1u, static_cast<uint32_t>(kActionInsert), 0u}) {
            ByteWriter(action).write<uint32_t>(word);
        }
        action += row;
        ASSERT_EQ(dbs_do_row_action(cursor, action), 0) << environment.logs();
    }
    ASSERT_EQ(end(D_COMMIT), 0);
    const SQLSchemaPtr schema = sql_schema_get_dd(kTranslated, 100);
    // The fixture's ColumnRef looks positions up in the schema of kTable, so this test needs its
    // own for the other table.
    const auto column = [&](SQLTokenString& tree, std::string_view name) {
        tree.AddToken(SQLNWTVEColRef);
        tree.AddBs2(0);
        tree.AddBs2(static_cast<int16_t>(schema->FindColumnIndex(name)));
    };
    // key IN (SELECT key FROM tcagt002 WHERE MLOneLang(language, desc) = text)
    const auto in_language = [&](int32_t language, std::string_view text) {
        SQLTokenString tree;
        tree.AddToken(SQLNWTETDelete);
        tree.AddMemory(kTranslated);
        tree.AddBs2(100);
        tree.AddToken(SQLNWTSCInSubquery);
        column(tree, "key");
        tree.AddToken(SQLNWTRSProject);
        tree.AddToken(SQLNWTAll);
        tree.AddBs2(1);
        column(tree, "key");
        tree.AddToken(SQLNWTRSFilter);
        tree.AddToken(SQLNWTSCEquals);
        tree.AddBs2(1);
        // The language is part of the expression, and the column it picks from comes after it. The
        // text in that language is then compared with the constant like a plain string.
        tree.AddToken(SQLNWTVEMLOneLang);
        tree.AddBs4(language);
        tree.AddBs2(1);
        column(tree, "desc");
        tree.AddToken(SQLNWTVEStringConst);
        tree.AddMemory(text);
        TableLeaf(tree, kTranslated);
        return tree;
    };
    // The first call deletes key 2. The second finds nothing, since the row is already gone for
    // this session although nothing is committed.
    EXPECT_EQ(Change(in_language(1, "twee")), 1);
    EXPECT_EQ(Change(in_language(1, "twee")), 0);
    EXPECT_EQ(Change(in_language(2, "drei")), 1);
    // "een" is the text of key 1 in language 1, so it must not be found under language 2. Key 1 is
    // still there, as the next line shows by deleting it.
    EXPECT_EQ(Change(in_language(2, "een")), 0) << "another language's text";
    EXPECT_EQ(Change(in_language(0, "one")), 1);
    EXPECT_EQ(end(D_ABORT), 0);
}

TEST_F(AgentServer, RunsADeleteAgainWithNewParameters) {
    Fill(6);
    const SQLTokenString tree = Delete([](SQLTokenString& t) {
        t.AddToken(SQLNWTSCEquals);
        t.AddBs2(1);
        ColumnRef(t, "key");
        Parameter(t, 1);
    });
    SQLValueStore key;
    key.SetInteger(2);
    const SQLBoundParam params[] = {{1, &key}};
    // Prepared under id 7 and left in the agent, so that the requests below can bind and execute
    // it without a new Prepare or Attach.
    EXPECT_EQ(Change(tree, params, 7), 1);

    SQLTokenString request;
    // The same store is changed between the two Bind packets, and the two executions still see 5
    // and 40. The value is written into the request when the helper is called, not when the
    // request is sent.
    key.SetInteger(5);
    sql_packet_bind_params(request, 7, params);
    sql_packet_statement(request, 7, SQLNWTPacketExec);
    key.SetInteger(40);
    sql_packet_bind_params(request, 7, params);
    sql_packet_statement(request, 7, SQLNWTPacketExec);
    // A row limit has no meaning for a delete and is answered by a record, which comes after the
    // two counts because packets are handled in order.
    sql_packet_set_max_rows(request, 7, 3);
    const Answer answer = Send(request);
    ASSERT_THAT(answer.Kinds(), ElementsAre(SQLNWTNrRowsProcessed, SQLNWTNrRowsProcessed, SQLNWTDiagRec));
    EXPECT_EQ(sql_read_answer_count(answer.packets[0].bytes), 1);
    EXPECT_EQ(sql_read_answer_count(answer.packets[1].bytes), 0) << "no row found is no error";
    EXPECT_THAT(Keys(), ElementsAre(1, 3, 4, 6));

    // An abort undoes the deletes.
    EXPECT_EQ(end(D_ABORT), 0);
    EXPECT_THAT(Keys(), ElementsAre(1, 2, 3, 4, 5, 6));
}

/// A set delete attached to a session that does not exist says so on standard output and stays attached without one:
/// its Exec is what fails, and an Attach to a real session then lets it run.
TEST_F(AgentServer, ASetDeleteAttachedToNoSessionFailsAtItsExec) {
    Fill(2);
    const SQLTokenString tree = Delete([](SQLTokenString& t) { Compare(t, SQLNWTSCEquals, "key", 2); });
    SQLTokenString request;
    sql_packet_prepare(request, 8, 0, tree);
    sql_packet_attach(request, 8, 7777);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(Send(request).packets.empty()) << "the Attach itself answers nothing";
    EXPECT_THAT(testing::internal::GetCapturedStdout(),
                HasSubstr("SQLETQDBDelete::Prepare attach failed, session id invalid\n"));
    // Attached in state although the session was not found. The error has been printed but not
    // reported to the client.
    EXPECT_EQ(sql_net_agent_server().SQLNetAgentServerFindStmt(8)->state, SQLNetAgentServerStmt::kAttached);

    request.Reset();
    sql_packet_statement(request, 8, SQLNWTPacketExec);
    Answer answer = Send(request);
    ASSERT_THAT(answer.Errors(), ElementsAre(HasSubstr("Invalid session code specified")));
    // The failed Exec leaves the statement as attached and not as executed, so it can be closed,
    // attached again and run.
    EXPECT_EQ(sql_read_diag_rec(answer.packets[0].bytes).state, SQLNWTStmtAttached);

    request.Reset();
    sql_packet_statement(request, 8, SQLNWTPacketClose);
    sql_packet_attach(request, 8, s_id);
    sql_packet_statement(request, 8, SQLNWTPacketExec);
    answer = Send(request);
    ASSERT_THAT(answer.Kinds(), ElementsAre(SQLNWTNrRowsProcessed)) << testing::PrintToString(answer.Errors());
    EXPECT_EQ(sql_read_answer_count(answer.packets[0].bytes), 1);
    EXPECT_THAT(Keys(), ElementsAre(1));
}

TEST_F(AgentServer, UpdatesColumnsToValuesAndIncrements) {
    Fill(4);
    SQLTokenString tree;
    tree.AddToken(SQLNWTETUpdate);
    tree.AddMemory(kTable);
    tree.AddBs2(100);
    // The number of columns to set. For each, its schema position as a four-byte number and an
    // expression for the new value follow, and the search condition stands last.
    tree.AddBs2(2);
    tree.AddBs4(Column("name"));
    Parameter(tree, 1, QUARL_STRING);
    tree.AddBs4(Column("amount"));
    // The new amount is computed from the old one: keys 3 and 4 go from 30 and 40 to 37 and 47,
    // while keys 1 and 2 keep 10 and 20.
    tree.AddToken(SQLNWTVEAdd);
    ColumnRef(tree, "amount");
    Integer(tree, 7);
    Compare(tree, SQLNWTSCGreaterThanOrEquals, "key", 3);
    SQLValueStore name;
    name.SetString("zz");
    const SQLBoundParam params[] = {{1, &name}};
    EXPECT_EQ(Change(tree, params), 2);
    EXPECT_THAT(Decode(Send([&] {
                           SQLTokenString request, leaf;
                           TableLeaf(leaf);
                           sql_packet_prepare(request, 91, 0, leaf);
                           sql_packet_attach(request, 91, s_id);
                           sql_packet_statement(request, 91, SQLNWTPacketExec);
                           sql_packet_fetch(request, 91, 10);
                           return request;
                       }()),
                       "amount"),
                ElementsAre(10, 20, 37, 47));
    // Reads the row through the table itself, past the agent, to see the stored bytes: "zz" fills
    // the four-byte column with two blanks.
    dbs_table& table = table_of(*dbs_dd_get(kTable, 100));
    const std::string row = read(table, 4);
    const dbs_column& column = *dbs_dd_find_column(table.dd, "name");
    EXPECT_EQ(row.substr(column.offset, column.size), "zz  ");

    // New values that the database works out from the row, beside a bound one and a parameter of the condition:
    // name = ?, amount = key * 3 + amount WHERE key <= ?.
    SQLTokenString other;
    other.AddToken(SQLNWTETUpdate);
    other.AddMemory(kTable);
    other.AddBs2(100);
    other.AddBs2(2);
    other.AddBs4(Column("name"));
    Parameter(other, 1, QUARL_STRING);
    other.AddBs4(Column("amount"));
    // In prefix order the sum comes first, then the product as its left operand, then the amount.
    // Key 1 gets 1 * 3 + 10 = 13 and key 2 gets 2 * 3 + 20 = 26.
    other.AddToken(SQLNWTVEAdd);
    other.AddToken(SQLNWTVEMultiply);
    ColumnRef(other, "key");
    Integer(other, 3);
    ColumnRef(other, "amount");
    other.AddToken(SQLNWTSCLessThanOrEquals);
    other.AddBs2(1);
    ColumnRef(other, "key");
    Parameter(other, 2);
    SQLValueStore upto;
    upto.SetInteger(2);
    name.SetString("yy");
    // The ids tie the values to their places: 1 is the new name, 2 the bound in the condition.
    const SQLBoundParam both[] = {{1, &name}, {2, &upto}};
    EXPECT_EQ(Change(other, both, 6), 2);
    EXPECT_THAT(Decode(Send([&] {
                           SQLTokenString request, leaf;
                           TableLeaf(leaf);
                           sql_packet_prepare(request, 92, 0, leaf);
                           sql_packet_attach(request, 92, s_id);
                           sql_packet_statement(request, 92, SQLNWTPacketExec);
                           sql_packet_fetch(request, 92, 10);
                           return request;
                       }()),
                       "amount"),
                testing::UnorderedElementsAre(13, 26, 37, 47))
        << "a table's rows come in no order";
    EXPECT_EQ(read(table, 2).substr(column.offset, column.size), "yy  ");
}

TEST_F(AgentServer, ReleasingASessionDetachesItsStatements) {
    Fill(3);
    SQLTokenString tree, request;
    TableLeaf(tree);
    sql_packet_prepare(request, 1, 0, tree);
    sql_packet_attach(request, 1, s_id);
    // Sent for its effect on the agent. Prepare and Attach of a query answer nothing.
    Send(request);
    ASSERT_EQ(sql_net_agent_server().SQLNetAgentServerFindStmt(1)->state, SQLNetAgentServerStmt::kAttached);
    // The statement loses its session but is kept, and falls back from attached to prepared. It
    // would run again after a new Attach.
    sql_net_agent_server().release_session(s_id);
    EXPECT_EQ(sql_net_agent_server().SQLNetAgentServerFindStmt(1)->state, SQLNetAgentServerStmt::kPrepared);
    request.Reset();
    sql_packet_statement(request, 1, SQLNWTPacketExec);
    sql_packet_fetch(request, 1, 10);
    // The Exec and Fetch of a statement without a session are passed over in silence, as after a
    // repeated Prepare.
    EXPECT_TRUE(Send(request).packets.empty()) << "a detached statement is not run";

    // The server's dictionaries go with its detach, and so do the statements built on them.
    EXPECT_EQ(dbs_detach_server(), 0);
    EXPECT_EQ(sql_net_agent_server().StatementCount(), 0);
}

/// The agent with the packet trace of the SQL logger on.
class AgentServerTrace : public AgentServer {
protected:
    void SetUp() override {
        sql_net_agent_plug_in();
        connect("tarv_sql_trace:200\n");  // octal: the packet flag 0x80
        // Called after the connect, because the logger's flags follow the driver's resources and
        // this fixture's line has just been added to them.
        SQLLogger::ResetFlags();
    }
};

/// The agent with the calls trace of the SQL logger on.
class AgentServerCallsTrace : public AgentServer {
protected:
    // Same steps as in the packet trace fixture, with the flag 4, under which the logger writes
    // its lines about binding parameters.
    void SetUp() override {
        sql_net_agent_plug_in();
        connect("tarv_sql_trace:04\n");
        SQLLogger::ResetFlags();
    }
};

// A value that no longer fits how its parameter was bound closes the set delete's cursor and binds again: the delete
// still finds its row.
TEST_F(AgentServerCallsTrace, ASetDeleteBindsAgainAValueThatNoLongerFits) {
    Fill(10);
    const SQLTokenString tree = Delete([](SQLTokenString& t) {
        t.AddToken(SQLNWTSCEquals);
        t.AddBs2(1);
        ColumnRef(t, "name");
        Parameter(t, 1, QUARL_STRING);
    });
    SQLValueStore name;
    const SQLBoundParam params[] = {{1, &name}};
    SQLTokenString request;
    sql_packet_prepare(request, 9, 0, tree);
    sql_packet_attach(request, 9, s_id);
    // The three texts differ in length on purpose: "n10" is longer than the "n2" bound before it,
    // and "n3" is shorter again. The tree declares length 4 in each case, so it is the value's own
    // length that matters.
    for (const char* text : {"n2", "n10", "n3"}) {
        name.SetString(text);
        sql_packet_bind_params(request, 9, params);
        sql_packet_statement(request, 9, SQLNWTPacketExec);
    }
    testing::internal::CaptureStderr();
    const Answer answer = Send(request);
    const std::string trace = testing::internal::GetCapturedStderr();
    ASSERT_THAT(answer.Kinds(), ElementsAre(SQLNWTNrRowsProcessed, SQLNWTNrRowsProcessed, SQLNWTNrRowsProcessed))
        << testing::PrintToString(answer.Errors());
    // One row for each execution: closing and binding again neither loses a delete nor runs one
    // twice.
    for (const Answer::Packet& packet : answer.packets) EXPECT_EQ(sql_read_answer_count(packet.bytes), 1);
    EXPECT_THAT(trace, HasSubstr("Parameters: \n"));
    // The longer text reports a truncation and the shorter one a length mismatch. Both lead to the
    // cursor being closed and the parameter bound anew.
    EXPECT_THAT(trace, HasSubstr("Binding results in \"string data right truncation\"\n"));
    EXPECT_THAT(trace, HasSubstr("Binding results in \"string data length mismatch\"\n"));
    EXPECT_THAT(trace, HasSubstr("Close DBS-SQL cursor; re-bind parameters\n"));
    EXPECT_THAT(Keys(), ElementsAre(1, 4, 5, 6, 7, 8, 9));
}

TEST_F(AgentServerTrace, WritesEachRequestAndItsReply) {
    SQLTokenString request;
    sql_packet_language_level(request);
    ASSERT_EQ(SQLLogger::Instance().GetFlags(), kSQLTracePackets);
    testing::internal::CaptureStderr();
    const Answer answer = Send(request);
    const std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_THAT(answer.Kinds(), ElementsAre(SQLNWTLanguageLevel));
    const size_t incoming = trace.find("Incoming packet: ");
    const size_t reply = trace.find("Return packet: ");
    ASSERT_NE(incoming, std::string::npos) << trace;
    ASSERT_NE(reply, std::string::npos) << trace;
    EXPECT_LT(incoming, reply);
    // The title is 17 characters long. A greater distance means that something stands between it
    // and the reply's title.
    EXPECT_GT(reply - incoming, std::string_view("Incoming packet: ").size()) << "the request's dump follows";
}

/// The agent with the execution-tree trace of the SQL logger on.
class AgentServerTreeTrace : public AgentServer {
protected:
    void SetUp() override {
        sql_net_agent_plug_in();
        connect("tarv_sql_trace:402\n");  // octal: the execution-tree flags 0x102
        SQLLogger::ResetFlags();
    }
};

TEST_F(AgentServerTreeTrace, APrepareWritesItsTreeBeforeAndAfterTheOptimiser) {
    Fill(1);
    SQLTokenString tree, request;
    TableLeaf(tree);
    // A Prepare alone, with no Attach or Exec: the optimiser runs when the tree arrives, so both
    // dumps belong to this packet.
    sql_packet_prepare(request, 1, 0, tree);
    testing::internal::CaptureStderr();
    const Answer answer = Send(request);
    const std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_THAT(answer.Errors(), testing::IsEmpty());
    const size_t before = trace.find("Execution tree before optimization:\n");
    const size_t after = trace.find("Execution tree after optimization:\n");
    ASSERT_NE(before, std::string::npos) << trace;
    ASSERT_NE(after, std::string::npos) << trace;
    EXPECT_LT(before, after);
    // The search starts at the first title, so a name written earlier in the trace would not
    // count.
    EXPECT_NE(trace.find("SQLRSQDBFetch", before), std::string::npos) << "each title is followed by the tree";
}

TEST_F(AgentServer, ASetDeleteOrUpdateAnswersNoRowSourceQuestion) {
    Fill(1);
    // Built directly and not through the agent. These calls belong to statements that give rows,
    // and a set delete or update stops the process when it gets one.
    SQLETQDBDelete remove(kTable, 100, nullptr);
    EXPECT_DEATH(remove.Fetch(), "Unexpected message SQLETQDBDelete::Fetch");
    // The message names GetNumCols and not the method that was called, so a search of the log for
    // NumResultCols finds nothing.
    EXPECT_DEATH(remove.NumResultCols(), "Unexpected message SQLETQDBDelete::GetNumCols");
    pSQLRSSCValueExprList values;
    values.push_back(std::make_unique<SQLRSSCIntegerConst>(7));
    // The columns and their new values are two parallel lists, here one amount and the constant 7.
    // The null at the end is the search condition left out.
    SQLETQDBUpdate update(kTable, 100, {Column("amount")}, std::move(values), nullptr);
    EXPECT_DEATH(update.SkipRows(1), "Unexpected message SQLETQDBUpdate::SkipRows");
    EXPECT_DEATH(update.SetMaxRows(1), "Unexpected message SQLETQDBUpdate::SetMaxRows");
}

TEST_F(AgentServer, TheNewHandlerSetsTheErrorAndLogsBeforeTheAllocationFails) {
    const std::new_handler found = std::get_new_handler();
    sql_net_agent_install_new_handler();
    const std::new_handler handler = std::get_new_handler();
    // The old handler is put back before the test calls the new one, so the handler under test is
    // no longer installed whatever the outcome below.
    std::set_new_handler(found);
    ASSERT_NE(handler, nullptr);
    ASSERT_NE(handler, found);
    // Cleared first, so that the error code checked below can come from the handler alone.
    dbs_errno = 0;
    // Calls the handler directly instead of using memory up. It has to end by throwing: operator
    // new calls a handler that returns again and again.
    EXPECT_THROW(handler(), std::bad_alloc);
    EXPECT_EQ(dbs_errno, E_QDM_MEMORY);
    EXPECT_THAT(environment.logs(), HasSubstr("Out of memory!"));
}

TEST(AgentServerFormats, SwapsTheIntegersOfAClientOfTheOtherByteOrder) {
    SQLTokenString request;
    sql_packet_language_level(request);
    // Turns the request into one of a client with the other byte order. The last argument is 1 for
    // this direction and 0 for turning a reply back. Both double formats are the local one, so
    // just the integers change.
    request.SwapBytes(1, kLocalDoubleFormat, kLocalDoubleFormat, 1);
    SQLNetAgentServer agent;
    SQLTokenString reply;
    agent.SQLNetAgentServerPacketsHandler(request.GetBuffer(), request.GetLength(), reply, 1, kLocalDoubleFormat,
                                          0x01020304);
    // Byte 0 is the item's tag and byte 1 the first byte of the length. For a length this small
    // the highest byte is 0, and it stands first when the number is big-endian.
    EXPECT_EQ(reply.GetBuffer()[1], 0) << "the frame's length is big-endian";
    reply.SwapBytes(1, kLocalDoubleFormat, kLocalDoubleFormat, 0);
    const SQLAnswerPacket packet = sql_read_answer_head(reply);
    ASSERT_EQ(packet.kind, SQLNWTLanguageLevel);
    SQLTokenString answer(reply.GetBuffer() + packet.start, packet.Length());
    // Skips the packet's kind. Two numbers follow, and the first is the value handed to the agent
    // as its last argument.
    answer.GetToken();
    EXPECT_EQ(answer.GetBs4(), 0x01020304);
    EXPECT_EQ(answer.GetBs4(), 1);
}

TEST(AgentServerFormats, ARequestThatCannotBeConvertedIsAnsweredInTheClientsByteOrder) {
    SQLTokenString request;
    sql_packet_language_level(request);
    request.SwapBytes(1, kLocalDoubleFormat, kLocalDoubleFormat, 1);
    // The added byte 0x7f is 127, which is no tag of an item. The packet before it is well formed,
    // but converting the request fails as a whole.
    const std::string malformed = std::string(request.GetContent()) + "\x7f";
    SQLNetAgentServer agent;
    SQLTokenString reply;
    agent.SQLNetAgentServerPacketsHandler(malformed.data(), static_cast<int32_t>(malformed.size()), reply, 1,
                                          kLocalDoubleFormat, 0);
    // The record has to be in the client's order too. If it were not, turning it back would
    // scramble its length, and the head could not be read.
    reply.SwapBytes(1, kLocalDoubleFormat, kLocalDoubleFormat, 0);
    const SQLAnswerPacket packet = sql_read_answer_head(reply);
    ASSERT_EQ(packet.kind, SQLNWTDiagRec);
    const SQLDiagRecAnswer diag =
        sql_read_diag_rec(reply.GetContent().substr(static_cast<size_t>(packet.start), packet.Length()));
    EXPECT_EQ(diag.sqlstate, "QP511");
    EXPECT_THAT(diag.message, HasSubstr("Unexpected SQLNWTokenType 127"));
    // One record and nothing after it: the well-formed packet is not answered either, because
    // conversion comes before the handling of packets.
    EXPECT_TRUE(reply.AtEnd());
}

/// The agent reads every request in the same string: a large request of one client leaves nothing to the smaller ones
/// after it, of that client or of one with the driver's own byte order, nor to one that cannot be read.
TEST(AgentServerFormats, EachRequestIsReadAloneWhateverCameBeforeIt) {
    const auto request_of = [](int packets, bool swapped) {
        SQLTokenString request;
        for (int i = 0; i < packets; ++i) sql_packet_language_level(request);
        if (swapped) request.SwapBytes(1, kLocalDoubleFormat, kLocalDoubleFormat, 1);
        return std::string(request.GetContent());
    };
    // One agent and one reply string serve the whole list, as the test is about what the requests
    // leave behind.
    SQLNetAgentServer agent;
    SQLTokenString reply;
    const struct {
        int packets;
        bool swapped;
        std::string_view tail;  // bytes that no packet holds
    } kRequests[] = {{40, true, ""}, {1, true, ""}, {3, false, ""}, {2, true, "\x7f"}, {1, true, ""}, {0, true, ""}};
    for (const auto& [packets, swapped, tail] : kRequests) {
        SCOPED_TRACE(testing::Message() << packets << " packets, swapped " << swapped << ", tail " << tail.size());
        const std::string request = request_of(packets, swapped) + std::string(tail);
        const int32_t order = swapped ? 1 : kLocalByteOrder;
        // The reply is not reset here. The counts below hold because the agent starts it afresh:
        // after the first request, the second would otherwise show 41 levels and not 1.
        agent.SQLNetAgentServerPacketsHandler(request.data(), static_cast<int32_t>(request.size()), reply, order,
                                              kLocalDoubleFormat, 0x01020304);
        if (swapped) reply.SwapBytes(1, kLocalDoubleFormat, kLocalDoubleFormat, 0);
        int levels = 0;
        int diagnostics = 0;
        while (!reply.AtEnd()) {
            const SQLAnswerPacket packet = sql_read_answer_head(reply);
            ASSERT_TRUE(packet.kind == SQLNWTLanguageLevel || packet.kind == SQLNWTDiagRec) << packet.kind;
            if (packet.kind == SQLNWTDiagRec) {
                ++diagnostics;
                continue;
            }
            ++levels;
            SQLTokenString answer(reply.GetBuffer() + packet.start, packet.Length());
            answer.GetToken();
            EXPECT_EQ(answer.GetBs4(), 0x01020304);
        }
        // A request of the other byte order that cannot be converted is answered by one record alone.
        EXPECT_EQ(levels, tail.empty() ? packets : 0);
        EXPECT_EQ(diagnostics, tail.empty() ? 0 : 1);
    }
}

/// The answer to a fetch of statement 1 that holds the packed rows.
SQLTokenString result_set_item(const SQLNetworkRowSet& packed, int32_t count) {
    SQLTokenString item;
    item.AddToken(SQLNWTResultSet);
    item.AddBs4(1);
    item.AddBs4(count);
    item.AddTokenString(packed.Content());
    return item;
}

TEST(NetworkRowSet, RowsOfAnyWidthComeBackThroughTheClientsExtractorWithANullOrARepeatInEachPlace) {
    // Widths about the four columns of a byte of codes, and one whose codes need more than 255 bytes.
    for (const int32_t width : {1, 3, 4, 5, 7, 8, 9, 1100}) {
        const std::vector<ColumnDescriptor> descriptors = [&] {
            std::vector<ColumnDescriptor> made;
            for (int32_t i = 0; i < width; ++i) {
                if (i % 3 == 1) {
                    made.push_back({"", QUARL_STRING, 8, false, kLengthVariable, kColumnNullable, 1});
                } else {
                    made.push_back({"", i % 3 == 0 ? QUARL_INTEGER : QUARL_DATE, kColumnNullable});
                }
            }
            return made;
        }();
        std::vector<SQLValueStore> sent(static_cast<size_t>(width)), received(static_cast<size_t>(width));
        std::vector<SQLValueStore*> sent_row, received_row;
        std::vector<const ColumnDescriptor*> described;
        for (int32_t i = 0; i < width; ++i) {
            sent_row.push_back(&sent[static_cast<size_t>(i)]);
            received_row.push_back(&received[static_cast<size_t>(i)]);
            described.push_back(&descriptors[static_cast<size_t>(i)]);
        }
        // Row r has a NULL in the column r, the value of the row before in every third column, and a new value
        // in the others; the last rows are all NULL, then all repeated.
        std::vector<std::vector<SQLValueStore>> rows;
        SQLNetworkRowSet packed(width);
        // At least as many rows as columns, so that the NULL which moves one column to the right
        // per row reaches each column, and two more for the closing rows. Three columns give 12
        // rows.
        const int32_t count = std::max(width, 10) + 2;
        for (int32_t r = 0; r < count; ++r) {
            for (int32_t i = 0; i < width; ++i) {
                SQLValueStore& value = sent[static_cast<size_t>(i)];
                const bool null = r == count - 2 || i == r;
                const bool repeated = r == count - 1 || (r > 0 && (i + r) % 3 == 0);
                if (null) {
                    // The value is given a plain type before it is made NULL, so a NULL does not
                    // keep the text or date that stood there.
                    value.SetInteger(0);
                    value.SetNull();
                } else if (!repeated || value.IsNull()) {
                    // Numbers that change with both row and column, between -500 and 499: row 2
                    // and column 3 give 65 - 500 = -435. A value that was NULL has nothing to
                    // repeat and also gets a new number.
                    const int32_t number = (r * 31 + i) % 1000 - 500;
                    if (descriptors[static_cast<size_t>(i)].type == QUARL_STRING) {
                        // Odd columns get an empty text, which has to come back as empty and not
                        // as NULL.
                        value.SetString(i % 2 ? std::string_view() : std::to_string(number));
                    } else if (descriptors[static_cast<size_t>(i)].type == QUARL_DATE) {
                        value.SetDate(number);
                    } else {
                        value.SetInteger(r == 1 ? INT32_MIN : number);
                    }
                }
            }
            packed.AddRow(sent_row);
            rows.push_back(sent);
        }
        SQLNetworkRowSetRowExtractor extractor(received_row, described);
        extractor.StartResultSet(result_set_item(packed, count));
        for (int32_t r = 0; r < count; ++r) {
            ASSERT_EQ(extractor.NextRow(), 1) << width << " columns, row " << r;
            for (int32_t i = 0; i < width; ++i) {
                const SQLValueStore& expected = rows[static_cast<size_t>(r)][static_cast<size_t>(i)];
                const SQLValueStore& got = received[static_cast<size_t>(i)];
                // The NULL flags are compared first, and the values just where there is one: what
                // a store holds beneath a NULL does not matter.
                EXPECT_EQ(got.IsNullValue(), expected.IsNullValue()) << width << " columns, row " << r << " col " << i;
                if (!expected.IsNullValue()) {
                    EXPECT_TRUE(sql_same_value(got, expected)) << width << " columns, row " << r << " col " << i;
                }
            }
        }
        // The set ends after the number of rows given in its head.
        EXPECT_EQ(extractor.NextRow(), 0) << width;
    }
}

TEST(NetworkRowSet, PacksChangesAgainstThePreviousRow) {
    std::vector<SQLValueStore> values(5);
    std::vector<SQLValueStore*> row;
    for (SQLValueStore& value : values) row.push_back(&value);
    SQLNetworkRowSet rows(5);
    for (SQLValueStore& value : values) {
        value.SetInteger(0);
        value.SetNull();
    }
    rows.AddRow(row);
    // The tag 6, the length 2 with its low byte first, then the codes. A NULL has the code 01, so
    // four of them make 0x55, and the fifth fills the top of the next byte: 0x40.
    EXPECT_EQ(rows.Content(), std::string_view("\x06\x02\x00\x55\x40", 5)) << "all NULL: the codes alone";

    rows.Reset();
    values[0].SetInteger(7);
    values[1].SetString("ab");
    rows.AddRow(row);
    values[1].SetString("ab ");  // the same under the collation, but not the same bytes
    rows.AddRow(row);
    rows.AddRow(row);
    SQLTokenString packed(rows.Content().data(), static_cast<int32_t>(rows.Content().size()));
    // 0xA5 is 10 10 01 01: two new values, then NULLs. The values follow the codes in column
    // order, 7 and then "ab".
    EXPECT_EQ(packed.GetMemory(), std::string_view("\xA5\x40", 2));
    EXPECT_EQ(packed.GetBs4(), 7);
    EXPECT_EQ(packed.GetMemory(), "ab");
    // 0xE5 is 11 10 01 01: the 7 is repeated and takes no bytes, while the text is sent again. In
    // the third row 0xF5 repeats both, so the codes stand alone.
    EXPECT_EQ(packed.GetMemory(), std::string_view("\xE5\x40", 2));
    EXPECT_EQ(packed.GetMemory(), "ab ");
    EXPECT_EQ(packed.GetMemory(), std::string_view("\xF5\x40", 2));
    EXPECT_TRUE(packed.AtEnd());

    // A value that went NULL and comes back is sent again; an array whose first element is NULL is NULL.
    rows.Reset();
    SQLNetworkRowSet two(2);
    SQLValueStore number, array;
    array.SetArray(2);
    array.GetElement(0).SetInteger(0);
    // The second element keeps its 3, but the array counts as NULL by its first and its values are
    // not sent.
    array.GetElement(0).SetNull();
    array.GetElement(1).SetInteger(3);
    SQLValueStore* const pair[] = {&number, &array};
    number.SetInteger(4);
    two.AddRow(pair);
    number.SetNull();
    two.AddRow(pair);
    number.SetInteger(4);
    two.AddRow(pair);
    SQLTokenString codes(two.Content().data(), static_cast<int32_t>(two.Content().size()));
    EXPECT_EQ(codes.GetMemory(), std::string_view("\x90", 1));
    EXPECT_EQ(codes.GetBs4(), 4);
    EXPECT_EQ(codes.GetMemory(), std::string_view("\x50", 1));
    // The 4 was sent two rows ago, but the row between had a NULL there. A repeat refers to the
    // row directly before, so the number is sent once more.
    EXPECT_EQ(codes.GetMemory(), std::string_view("\x90", 1));
    EXPECT_EQ(codes.GetBs4(), 4);
    EXPECT_TRUE(codes.AtEnd());

    rows.AddRow(row);
    values[0].SetInteger(8);
    // A memory item holds at most 65,535 bytes. The first column fits and is packed before the
    // text is met, so the refusal has to take back a row already begun, which the unchanged length
    // shows.
    values[1].SetString(std::string(70000, 'x'));
    const int32_t length = rows.Bytes().GetLength();
    EXPECT_THROW(rows.AddRow(row), SQLExDEStringDataRightTruncation);
    EXPECT_EQ(rows.Bytes().GetLength(), length);

    // The refused row did not become the previous one.
    values[0].SetInteger(7);
    values[1].SetString("ab ");
    rows.AddRow(row);
    // The first column is repeated against the 7 of the last accepted row. Had the refused 8
    // become the previous value, the code would be 10 and a number would follow.
    EXPECT_EQ(rows.Content().substr(static_cast<size_t>(length)), std::string_view("\x06\x02\x00\xF5\x40", 5));
}

TEST(NetworkRowSet, AValueIsTheSameAsBeforeOnlyInTheTypeThatItHadBefore) {
    // One column whose value changes its type from row to row: the previous row's whole numbers are held apart from
    // the store that holds its other values, and a value is the same only in the type it had there.
    SQLValueStore value;
    SQLValueStore* const row[] = {&value};
    const std::function<void()> rows[] = {
        [&] { value.SetString("7"); },     [&] { value.SetInteger(7); },  [&] { value.SetString("7"); },
        [&] { value.SetString("7"); },     [&] { value.SetDate(7); },     [&] { value.SetInteger(7); },
        [&] { value.SetInteger(7); },      [&] { value.SetNull(); },      [&] { value.SetInteger(7); },
        [&] { value.SetReal(7); },         [&] { value.SetReal(7); },     [&] { value.SetIntervalDays(7); },
        [&] { value.SetIntervalDays(7); }, [&] { value.SetString("8"); }, [&] { value.SetNull(); },
        [&] { value.SetString("8"); },
    };
    // One code per row: 1 for NULL, 2 for a new value, 3 for a repeat. The text "7", the number 7
    // and the date 7 are three different values, and a value that follows a NULL is new.
    const uint8_t expected[] = {2, 2, 2, 3, 2, 2, 3, 1, 2, 2, 3, 2, 3, 2, 1, 2};
    SQLNetworkRowSet packed(1);
    for (const auto& set : rows) {
        set();
        packed.AddRow(row);
    }
    SQLTokenString read(packed.Content().data(), static_cast<int32_t>(packed.Content().size()));
    for (size_t r = 0; r < std::size(expected); ++r) {
        const std::string_view codes = read.GetMemory();
        ASSERT_EQ(codes.size(), 1u) << r;
        // With one column, the code is the top two bits of the byte.
        EXPECT_EQ(static_cast<uint8_t>(codes[0]) >> 6, expected[r]) << "row " << r;
        if (expected[r] != 2) continue;
        // Whole numbers, dates and intervals of days travel as the same four-byte item, so the tag
        // alone does not tell them apart. The extractor knows the type from the column's
        // descriptor.
        switch (read.PeekTag()) {
            case SQLNWTbs4: EXPECT_EQ(read.GetBs4(), 7) << r; break;
            case SQLNWTdouble: EXPECT_EQ(read.GetDouble(), 7.0) << r; break;
            default: EXPECT_EQ(read.GetMemory(), r < 13 ? "7" : "8") << r;
        }
    }
    EXPECT_TRUE(read.AtEnd());
}

TEST(NetworkRowSet, ARowWhoseCodesAMemoryItemCannotHoldIsRefused) {
    // 262,144 columns need 65,536 bytes of codes, one more than a memory item's length can say.
    for (const int32_t width : {262140, 262144}) {
        std::vector<SQLValueStore> values(static_cast<size_t>(width));
        std::vector<SQLValueStore*> row;
        for (SQLValueStore& value : values) {
            value.SetInteger(1);
            row.push_back(&value);
        }
        SQLNetworkRowSet packed(width);
        if (width == 262140) {
            packed.AddRow(row);
            // Three bytes for the tag and length of the codes, the codes themselves, and five
            // bytes for each number, its tag and four bytes of value.
            EXPECT_EQ(packed.Bytes().GetLength(), 3 + width / 4 + 5 * width);
        } else {
            EXPECT_THROW(packed.AddRow(row), SQLExDEStringDataRightTruncation);
            EXPECT_EQ(packed.Bytes().GetLength(), 0);
        }
    }
}

TEST(NetworkRowSetDeathTest, AValueOfNoKnownTypeStopsTheDriverNamingTheRowSet) {
    // After a whole number, which the row writes in place, and before one: the type is met wherever it stands.
    SQLValueStore number;
    number.SetInteger(5);
    SQLValueStore undefined;
    // The value with no type set stands between two numbers, so the row is already partly written
    // when it is met, and the check cannot depend on the first or last place.
    SQLValueStore* const row[] = {&number, &undefined, &number};
    SQLNetworkRowSet packed(3);
    EXPECT_DEATH(packed.AddRow(row),
                 "in file \\\\db\\\\lib\\\\sql\\\\network\\\\sqlnetworkrowset, line [0-9]+\\.\n"
                 "Internal error:\nUnexpected type 0\n");
}

/// The seed of the random rows: TARV_SEED, or 1.
uint32_t random_seed() {
    const char* seed = std::getenv("TARV_SEED");
    // Text that is no number gives the seed 0, as strtoul answers 0 when it can convert nothing.
    return static_cast<uint32_t>(seed != nullptr ? std::strtoul(seed, nullptr, 10) : 1);
}

/// Packs rows as the row set's contract says, value by value through the token string: the judge of the packing.
class PlainRowSet {
public:
    // Holds one previous value per column, so rows must have the width given here.
    explicit PlainRowSet(size_t columns) : previous_(columns) {}

    void Reset() {
        bytes_.clear();
        // The previous values stay where they are. The flag alone keeps them from being compared,
        // so the first row of an answer is sent in full and can be read without the answer before
        // it.
        first_ = true;
    }
    /// Throws as the row set does, and then keeps what it held.
    void AddRow(std::span<SQLValueStore* const> values) {
        std::string codes((values.size() + 3) / 4, '\0');
        SQLTokenString payloads;
        // A copy, since a value too long for its item throws halfway through the loop. previous_,
        // bytes_ and first_ are changed after the last step that refuses a row.
        std::vector<SQLValueStore> next = previous_;
        for (size_t i = 0; i < values.size(); ++i) {
            const SQLValueStore& value = *values[i];
            uint8_t code = 3;
            if (IsNull(value)) {
                code = 1;
            } else if (first_ || !IsSame(value, previous_[i])) {
                AddPayload(payloads, value);
                code = 2;
            }
            next[i].Assign(value);
            // Four columns share a byte, with the first in its top bits: the shift is 6, 4, 2 and
            // 0 for columns 0 to 3, and column 4 starts the next byte.
            codes[i / 4] = static_cast<char>(static_cast<uint8_t>(codes[i / 4]) | code << (6 - 2 * (i % 4)));
        }
        SQLTokenString row;
        row.AddMemory(codes);
        row.AddTokenString(payloads);
        bytes_ += row.GetContent();
        previous_ = std::move(next);
        first_ = false;
    }
    const std::string& Content() const { return bytes_; }

private:
    // An array is NULL when its first element is. An empty array is not, nor is one whose first
    // element is an array itself.
    static bool IsNull(const SQLValueStore& value) {
        if (value.GetType() == QUARL_ARRAY)
            return value.GetCount() > 0 && value.GetElement(0).GetType() != QUARL_ARRAY && value.GetElement(0).IsNull();
        return value.IsNull();
    }
    static bool IsSame(const SQLValueStore& left, const SQLValueStore& right) {
        // The type counts as well as the value, so a number 7 and a date 7 differ. A NULL flag on
        // one side alone also makes them different.
        if (left.IsNull() != right.IsNull() || left.GetType() != right.GetType()) return false;
        if (left.GetType() == QUARL_ARRAY) {
            if (left.GetCount() != right.GetCount()) return false;
            for (int32_t e = 0; e < left.GetCount(); ++e)
                if (!IsSame(left.GetElement(e), right.GetElement(e))) return false;
            return true;
        }
        // Two NULL elements of an array are the same whatever they hold beneath. At the top level
        // a NULL does not come this far.
        if (left.IsNull()) return true;
        switch (left.GetType()) {
            case QUARL_INTEGER:
            case QUARL_DATE:
            case QUARL_INTERVAL_DAYS: return left.GetInteger() == right.GetInteger();
            case QUARL_REAL: return left.GetReal() == right.GetReal();
            case QUARL_TIMESTAMP:
            case QUARL_INTERVAL_SECONDS: return left.GetTimestamp() == right.GetTimestamp();
            case QUARL_ML_STRING:
                return left.GetLanguage() == right.GetLanguage() && left.GetBytes() == right.GetBytes();
            // Texts are compared by their bytes and not by a collation, so "ab" and "ab " are
            // different and a trailing blank is not lost on the client.
            default: return left.GetBytes() == right.GetBytes();
        }
    }
    // Writes the value without its type. The elements of an array follow each other with no count
    // and no NULL flags, so the reader has to take the number of elements from the column's
    // descriptor.
    static void AddPayload(SQLTokenString& out, const SQLValueStore& value) {
        switch (value.GetType()) {
            case QUARL_INTEGER:
            case QUARL_DATE:
            case QUARL_INTERVAL_DAYS: return out.AddBs4(value.GetInteger());
            case QUARL_REAL: return out.AddDouble(value.GetReal());
            case QUARL_TIMESTAMP:
            case QUARL_INTERVAL_SECONDS: return out.AddBs8(value.GetTimestamp());
            case QUARL_ML_STRING: out.AddMemory(value.GetLanguage()); return out.AddMemory(value.GetBytes());
            case QUARL_ARRAY:
                for (int32_t e = 0; e < value.GetCount(); ++e) AddPayload(out, value.GetElement(e));
                return;
            default: return out.AddMemory(value.GetBytes());
        }
    }

    std::vector<SQLValueStore> previous_;
    std::string bytes_;
    bool first_ = true;
};

/// A value for a column of random rows: often the one it held, or the same number in another type, or a number at a
/// type's end, a NULL, a text at a memory item's bound. An array column's values are arrays, NULL by their first
/// element.
void set_random_value(SQLValueStore& value, bool array_column, std::mt19937& random) {
    constexpr int32_t kNarrowEnds[] = {INT32_MIN, INT32_MAX, 0, -1, 1};
    constexpr int64_t kWideEnds[] = {INT64_MIN, INT64_MAX, 0, -1, int64_t{INT32_MIN}};
    const auto pick = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };
    // One time in three a number at an end of the type, else one from -2 to 1. So few numbers make
    // equal neighbours common, which the repeat code needs.
    const int32_t narrow = pick(3) == 0 ? kNarrowEnds[pick(5)] : static_cast<int32_t>(pick(4)) - 2;
    if (array_column) {
        // Leaves the array as it was, so that a repeated array is tested as well.
        if (pick(3) == 0) return;
        value.SetArray(2);
        value.GetElement(0).SetInteger(narrow);
        // The NULL is put on the first element, the one that makes the whole array NULL.
        if (pick(3) == 0) value.GetElement(0).SetNull();
        value.GetElement(1).SetString(pick(2) ? "a" : "b");
        return;
    }
    // Three of the fourteen outcomes change nothing, and with another call the same small number
    // may come back in a different type, which must not pass for a repeat.
    switch (pick(14)) {
        case 0:
        case 1:
        case 2: return;  // as it was
        case 3: value.SetNull(); return;
        case 4: value.SetInteger(narrow); return;
        case 5: value.SetDate(narrow); return;
        case 6: value.SetIntervalDays(narrow); return;
        case 7: value.SetReal(narrow); return;
        case 8: value.SetTimestamp(pick(2) ? kWideEnds[pick(5)] : narrow); return;
        case 9: value.SetIntervalSeconds(pick(2) ? kWideEnds[pick(5)] : narrow); return;
        // Cuts the number's text to 0, 1 or 2 characters, so empty texts occur and "-2" and "-1"
        // can both become "-".
        case 10: value.SetString(std::to_string(narrow).substr(0, pick(3))); return;
        // One byte or 65,535, the most that an item holds. The second has to be accepted, while
        // the text of 65,536 in the last case has to be refused.
        case 11: value.SetRaw(std::string(pick(2) ? 1 : 65535, static_cast<char>(0x80 + pick(2)))); return;
        case 12: value.SetMLString(pick(2) ? "nl   " : "en   ", "7", pick(2) ? 0 : 1); return;
        default: value.SetString(std::string(65536, 'x')); return;  // which no memory item holds
    }
}

TEST(NetworkRowSet, PacksRandomRowsAsTheirValuesAndThePreviousRowsSay) {
    // Each column's type changes from row to row; now and then an answer ends, or a row is refused.
    const uint32_t seed = random_seed();
    std::mt19937 random(seed);
    for (int32_t run = 0; run < 200; ++run) {
        const size_t width = 1 + random() % 11;
        std::vector<SQLValueStore> values(width);
        std::vector<SQLValueStore*> row;
        std::vector<bool> array_column;
        for (SQLValueStore& value : values) {
            // About a quarter of the columns hold arrays. The choice is fixed for a run, and such
            // a column gets no plain value later.
            array_column.push_back(random() % 4 == 0);
            if (array_column.back()) {
                value.SetArray(2);
                value.GetElement(0).SetInteger(0);
                value.GetElement(1).SetString("a");
            } else {
                value.SetInteger(0);
            }
            row.push_back(&value);
        }
        SQLNetworkRowSet packed(static_cast<int32_t>(width));
        PlainRowSet judge(width);
        for (int32_t r = 0; r < 60; ++r) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", run " << run << ", row " << r);
            // About one row in twenty starts a new answer. Both sides are reset together, or the
            // next row would be judged against different previous rows.
            if (random() % 20 == 0) {
                packed.Reset();
                judge.Reset();
            }
            for (size_t i = 0; i < width; ++i) set_random_value(values[i], array_column[i], random);
            bool refused = false;
            // The judge packs first and decides whether the row has to be refused. The row set
            // must then refuse the same row with the same exception, and the comparison below
            // shows that both kept what they held.
            try {
                judge.AddRow(row);
            } catch (const SQLExDEStringDataRightTruncation&) {
                refused = true;
            }
            if (refused) {
                EXPECT_THROW(packed.AddRow(row), SQLExDEStringDataRightTruncation);
                // Too long a text would otherwise stay in its column whenever the next draw leaves
                // the value as it was, and row after row would be refused. A raw value is at most
                // 65,535 bytes, so texts are the ones to shorten.
                for (SQLValueStore& value : values) {
                    if (value.GetType() == QUARL_STRING && value.GetLength() > kMaxMemoryItem) value.SetString("x");
                }
            } else {
                packed.AddRow(row);
            }
            // The whole content is compared after each row, so the first wrong row is the one
            // reported.
            const std::string_view got = packed.Content(), expected = judge.Content();
            if (got == expected) continue;
            // Finds the first byte that differs, and the message shows up to 40 bytes starting 16
            // before it, or from the beginning when there are fewer.
            const auto [at, _] = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
            const size_t from =
                static_cast<size_t>(at - got.begin()) < 16 ? 0 : static_cast<size_t>(at - got.begin()) - 16;
            FAIL() << "packed " << got.size() << " bytes, judged " << expected.size() << "; from byte " << from << ": "
                   << testing::PrintToString(got.substr(from, 40)) << " for "
                   << testing::PrintToString(expected.substr(from, 40));
        }
    }
}

TEST(NetworkRowSet, RandomRowsOfEveryColumnTypeComeBackThroughTheClientsExtractor) {
    // Whole numbers at their types' ends beside every other type; NULLs and repeats anywhere; answers of a row or
    // many, each read by itself.
    const uint32_t seed = random_seed();
    std::mt19937 random(seed);
    // QUARL_INTEGER stands twice, since part of the integer columns become arrays and plain ones
    // should still be frequent.
    constexpr int32_t kTypes[] = {
        QUARL_INTEGER,          QUARL_DATE,   QUARL_INTERVAL_DAYS, QUARL_REAL,      QUARL_TIMESTAMP,
        QUARL_INTERVAL_SECONDS, QUARL_STRING, QUARL_RAW,           QUARL_ML_STRING, QUARL_INTEGER};
    constexpr int32_t kNarrowEnds[] = {INT32_MIN, INT32_MAX, 0, -1, 1};
    constexpr int64_t kWideEnds[] = {INT64_MIN, INT64_MAX, 0, -1, int64_t{INT32_MIN}};
    const auto pick = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };
    for (int32_t run = 0; run < 100; ++run) {
        const size_t width = 1 + pick(9);
        std::vector<ColumnDescriptor> descriptors;
        for (size_t i = 0; i < width; ++i) {
            const int32_t type = kTypes[pick(std::size(kTypes))];
            // An integer column may be an array of two elements.
            const int32_t depth = type == QUARL_INTEGER && pick(4) == 0 ? 2 : 1;
            descriptors.push_back({"", type, 8, false, kLengthVariable, kColumnNullable, depth});
        }
        std::vector<SQLValueStore> sent(width), received(width);
        std::vector<SQLValueStore*> sent_row, received_row;
        std::vector<const ColumnDescriptor*> described;
        for (size_t i = 0; i < width; ++i) {
            sent_row.push_back(&sent[i]);
            received_row.push_back(&received[i]);
            described.push_back(&descriptors[i]);
        }
        // One extractor reads all four answers of a run, so it must not carry values over from one
        // answer to the next.
        SQLNetworkRowSetRowExtractor extractor(received_row, described);
        SQLNetworkRowSet packed(static_cast<int32_t>(width));
        for (int32_t answer = 0; answer < 4; ++answer) {
            packed.Reset();
            std::vector<std::vector<SQLValueStore>> rows;
            const int32_t count = 1 + static_cast<int32_t>(pick(30));
            for (int32_t r = 0; r < count; ++r) {
                for (size_t i = 0; i < width; ++i) {
                    SQLValueStore& value = sent[i];
                    const int32_t narrow = pick(2) ? kNarrowEnds[pick(5)] : static_cast<int32_t>(pick(3));
                    const int64_t wide = pick(2) ? kWideEnds[pick(5)] : narrow;
                    const bool null = pick(5) == 0;
                    // Leaves the value of the row before. A NULL is not kept this way but gets a
                    // new value, and the first row of an answer sets every column.
                    if (r > 0 && pick(3) == 0 && !sent[i].IsNullValue()) continue;  // repeated
                    // For an array column the store is first made an array of two, and then its
                    // first element takes the part of the plain value, so the switch below serves
                    // both.
                    SQLValueStore& scalar = descriptors[i].depth > 1 ? (value.SetArray(2), value.GetElement(0)) : value;
                    switch (descriptors[i].type) {
                        case QUARL_INTEGER: scalar.SetInteger(narrow); break;
                        case QUARL_DATE: scalar.SetDate(narrow); break;
                        case QUARL_INTERVAL_DAYS: scalar.SetIntervalDays(narrow); break;
                        // Quarters can be held exactly in a double, so the value read back can be
                        // compared for equality.
                        case QUARL_REAL: scalar.SetReal(narrow / 4.0); break;
                        case QUARL_TIMESTAMP: scalar.SetTimestamp(wide); break;
                        case QUARL_INTERVAL_SECONDS: scalar.SetIntervalSeconds(wide); break;
                        // Half of the texts have the greatest length that an item can hold, the
                        // others 0 to 2 bytes, all of a byte above 0x7f.
                        case QUARL_STRING: scalar.SetString(std::string(pick(2) ? 65535 : pick(3), '\xe9')); break;
                        case QUARL_RAW: scalar.SetRaw(std::to_string(narrow)); break;
                        default: scalar.SetMLString(pick(2) ? "nl   " : "en   ", "\xc3\xa9", pick(3)); break;
                    }
                    // The complement differs from the first element for every number, so elements
                    // that changed places would be noticed.
                    if (descriptors[i].depth > 1) value.GetElement(1).SetInteger(~narrow);
                    // Set last, because giving the store a value would clear it. On an array it
                    // falls on the first element and makes the whole array NULL.
                    if (null) scalar.SetNull();
                }
                packed.AddRow(sent_row);
                rows.push_back(sent);
            }
            extractor.StartResultSet(result_set_item(packed, count));
            for (int32_t r = 0; r < count; ++r) {
                SCOPED_TRACE(testing::Message()
                             << "seed " << seed << ", run " << run << ", answer " << answer << ", row " << r);
                ASSERT_EQ(extractor.NextRow(), 1);
                for (size_t i = 0; i < width; ++i) {
                    const SQLValueStore& expected = rows[static_cast<size_t>(r)][i];
                    const SQLValueStore& got = received[i];
                    if (descriptors[i].depth > 1) {
                        // A NULL array is NULL in every element; else each element's value travels, not its flag.
                        const bool null = expected.GetElement(0).IsNull();
                        // The second element is never made NULL by this test, yet it comes back as
                        // NULL when the first one is, since nothing of a NULL array is sent.
                        for (int32_t e = 0; e < 2; ++e) {
                            EXPECT_EQ(got.GetElement(e).IsNull(), null) << "column " << i << " element " << e;
                            if (!null) {
                                EXPECT_EQ(got.GetElement(e).GetInteger(), expected.GetElement(e).GetInteger())
                                    << "column " << i;
                            }
                        }
                        continue;
                    }
                    ASSERT_EQ(got.IsNullValue(), expected.IsNullValue()) << "column " << i;
                    if (!expected.IsNullValue()) {
                        EXPECT_TRUE(sql_same_value(got, expected)) << "column " << i;
                    }
                }
            }
            EXPECT_EQ(extractor.NextRow(), 0);
        }
    }
}

}  // namespace
}  // namespace tarv::driver::test

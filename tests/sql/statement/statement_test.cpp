/*
 * Drives SQLStatement through its life cycle and checks return codes, diagnostic records, rows,
 * traces and monitor records. Prepare takes a statement from allocated to prepared, Exec to
 * executed; Break leads back to prepared and Close to allocated. A call that does not fit the
 * state returns -1 and leaves a record that record_of reads, while 100 means no more rows, or no
 * row changed. Trace settings, the statement parser, the statement sources and the monitor are set
 * through free functions and not per statement, so tests that change the trace or the parser put
 * them back themselves.
 */
#include "sql/statement/statement.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "env/streams/stream.h"
#include "env/trace/trace_log.h"
#include "sql/parser/parser.h"
#include "sql/statement/statement_fixture.h"
#include "util/bytes.h"

namespace tarv::test {
namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

using Strings = std::vector<std::string>;
const Strings kAllRows = {"'c1'", "'c2'", "'c3'", "'c4'", "'c5'"};
constexpr const char* kQuery = "SELECT cuno, name FROM tccom001 ORDER BY cuno";

TEST_F(Statements, ACallOutOfSequenceIsRefusedWithItsRecord) {
    SQLStatement statement;
    // Starts at a value other than 0, so that the check after the loop shows that the refused
    // calls cleared the count.
    uint32_t rows = 7;
    const SQLValueStore* none = nullptr;
    struct Case {
        const char* operation;
        std::function<int32_t()> call;
        const char* state;
        const char* message;
    };
    // Retry is the odd one out: it looks for the retry clause before it looks at the state, so an
    // unprepared statement gets HYS03 and not the HY010 that SaveRetryValues gives.
    const Case cases[] = {
        {"Exec", [&] { return statement.Exec(kCompany, &rows); }, "HY010",
         "Function sequence error - Exec called out of sequence"},
        {"Fetch", [&] { return statement.Fetch(); }, "HY010", "Function sequence error - Fetch called out of sequence"},
        {"SkipRows", [&] { return statement.SkipRows(2, &rows); }, "HY010",
         "Function sequence error - SkipRows called out of sequence"},
        {"Break", [&] { return statement.Break(); }, "HY010", "Function sequence error - Break called out of sequence"},
        {"Close", [&] { return statement.Close(); }, "HY010", "Function sequence error - Close called out of sequence"},
        {"SaveRetryValues", [&] { return statement.SaveRetryValues(); }, "HY010",
         "Function sequence error - SaveRetryValues called out of sequence"},
        {"Retry", [&] { return statement.Retry(); }, "HYS03", "Retry called on a statement without retry clause"},
        {"BindInteger", [&] { return statement.BindInteger(0, 1); }, "HY010",
         "Function sequence error - BindInteger called out of sequence"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), -1) << c.operation;
        // The record must be that of the call just made: one left over from the case before would
        // carry the wrong operation in its message.
        Record record = record_of(statement);
        EXPECT_EQ(record.state, c.state) << c.operation;
        EXPECT_EQ(record.message, c.message) << c.operation;
        EXPECT_EQ(record.native, 0) << c.operation;
    }
    EXPECT_EQ(rows, 0u);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(statement.GetState(), SQLStatementState::kAllocated);
}

TEST_F(Statements, AStatementWithoutPrepareTracesOnlyItsConstructorAndDestructor) {
    // Switched on before the statement exists, since the constructor already writes a line.
    set_sql_trace(0x440);
    CaptureStderr();
    uint32_t number = 0;
    {
        SQLStatement statement;
        // The number is kept beyond the block because the expected text is built after the
        // statement is gone. The block ends before the captured output is read, so that the
        // destructor's line is in it.
        number = statement.GetStatementNumber();
    }
    std::string trace = GetCapturedStderr();
    set_sql_trace(0);
    const std::string prefix = "[" + std::to_string(number) + "] ";
    EXPECT_EQ(trace, prefix + "SQLStatement::Constructor\n" + prefix + "SQLStatement::Destructor\n");
}

TEST_F(Statements, AQueryIsFetchedSkippedAndBrokenOff) {
    auto statement = Prepared(kQuery);
    EXPECT_EQ(statement->GetState(), SQLStatementState::kPrepared);
    uint32_t rows = 0;
    ASSERT_EQ(statement->Exec(kCompany, &rows), 0);
    EXPECT_EQ(statement->GetState(), SQLStatementState::kExecuted);
    ASSERT_EQ(statement->Fetch(), 0);
    uint32_t skipped = 0;
    // One of the five rows has been fetched, so only 4 of the 10 can be skipped. The call reports
    // the end with 100 and still gives the number it did skip.
    EXPECT_EQ(statement->SkipRows(10, &skipped), 100);
    EXPECT_EQ(skipped, 4u);
    EXPECT_EQ(statement->Fetch(), 100);
    // After the end the tree is asked no more.
    EXPECT_EQ(statement->Fetch(), 100);
    EXPECT_EQ(statement->SkipRows(1, &skipped), 100);
    EXPECT_EQ(skipped, 0u);

    // The cursor stays open after its last row until it is broken off.
    EXPECT_EQ(statement->Exec(kCompany, &rows), -1);
    // Break gives up the cursor but keeps the prepared query, so Run can execute it again and gets
    // all five rows. A second Break finds no cursor and is refused.
    ASSERT_EQ(statement->Break(), 0);
    EXPECT_EQ(Run(*statement), kAllRows);
    EXPECT_EQ(statement->Break(), 0);
    EXPECT_EQ(statement->GetState(), SQLStatementState::kPrepared);
    EXPECT_EQ(statement->Break(), -1);
    EXPECT_EQ(record_of(*statement).message, "Function sequence error - Break called out of sequence");
    EXPECT_EQ(statement->Close(), 0);
    EXPECT_EQ(statement->GetState(), SQLStatementState::kAllocated);
    // The first Close already took the statement back to allocated, where Close is out of
    // sequence.
    EXPECT_EQ(statement->Close(), -1);
}

TEST_F(Statements, AnOpenCursorMustBeBrokenOffBeforeItRunsOrIsPreparedAgain) {
    auto statement = Prepared(kQuery);
    uint32_t rows = 0;
    ASSERT_EQ(statement->Exec(kCompany, &rows), 0);
    EXPECT_EQ(statement->Exec(kCompany, &rows), -1);
    EXPECT_EQ(record_of(*statement).message, "An open cursor is associated with the current statement");
    // A refused Prepare must not disturb the running query: the cursor stays open, and Rest still
    // delivers all five rows.
    EXPECT_EQ(statement->Prepare(kQuery, session, 0), -1);
    EXPECT_EQ(record_of(*statement).state, "24000");
    EXPECT_EQ(statement->GetState(), SQLStatementState::kExecuted);
    EXPECT_EQ(Rest(*statement), kAllRows);
}

TEST_F(Statements, ADerivedTablesColumnsCarryTheDescriptorsOfTheRowsBeneathThem) {
    // The kinds run from 1 to 5, so d.k > 3 leaves the rows with 4 and 5, whose names are cy and
    // dan.
    auto statement = Prepared(
        "SELECT d.n, d.k + 1 FROM (SELECT name AS n, kind AS k FROM tccom001) AS d "
        "WHERE d.k > 3 ORDER BY d.n");
    EXPECT_EQ(Run(*statement), (Strings{"'cy'", "'dan'"}));
    const ColumnDescriptor* descriptor = nullptr;
    ASSERT_EQ(statement->GetColumnDescriptor(0, &descriptor), 0);
    EXPECT_EQ(descriptor->type, QUARL_STRING);
}

// COUNT(*) reads no column, yet UNION must compare whole rows. With kind + 10 the second half has
// kinds 11 to 15, so 10 distinct rows remain; identical halves leave 5. Were the unread kind
// dropped before duplicates are removed, both would count 4, the number of different names, as the
// third query rightly does.
TEST_F(Statements, ACountOverAUnionWithoutAllCountsRowsThatDifferOnlyInColumnsNobodyReads) {
    // The names are ann, bob, ann, cy and dan, the kinds 1 to 5.
    const std::pair<const char*, const char*> cases[] = {
        {"SELECT COUNT(*) FROM (SELECT name, kind FROM tccom001 UNION SELECT name, kind + 10 FROM tccom001) d", "10"},
        {"SELECT COUNT(*) FROM (SELECT name, kind FROM tccom001 UNION SELECT name, kind FROM tccom001) d", "5"},
        {"SELECT COUNT(*) FROM (SELECT name FROM tccom001 UNION SELECT name FROM tccom001) d", "4"},
        {"SELECT COUNT(*) FROM (SELECT name, kind FROM tccom001 UNION ALL SELECT name, kind FROM tccom001) d", "10"},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        auto statement = Prepared(text);
        std::string rows;
        // The rows are joined with commas, so that a second row would make the comparison fail
        // instead of going unnoticed.
        for (const std::string& row : Run(*statement)) rows += (rows.empty() ? "" : ",") + row;
        EXPECT_EQ(rows, expected);
    }
}

// The same kind of string and number expression goes through a plain select, DISTINCT, UNION, a
// derived table and GROUP BY. A length of -1 in the descriptor says that none is fixed.
TEST_F(Statements, AnExpressionsResultColumnHasNoLengthOfItsOwn) {
    // A string literal's length is that of its value at each fetch: the plan fixes none.
    for (const char* text :
         {"SELECT 'abc' AS s, kind + 1 AS n FROM tccom001", "SELECT DISTINCT 'abc' AS s, kind + 1 AS n FROM tccom001",
          "SELECT 'abc' AS s, kind + 1 AS n FROM tccom001 UNION SELECT 'de', kind FROM tccom001",
          "SELECT d.s, d.n FROM (SELECT 'abc' AS s, kind + 1 AS n FROM tccom001) AS d",
          "SELECT 'abc' AS s, MAX(kind) + 1 AS n FROM tccom001 GROUP BY name"}) {
        SCOPED_TRACE(text);
        auto statement = Prepared(text);
        for (int32_t column : {0, 1}) {
            const ColumnDescriptor* descriptor = nullptr;
            ASSERT_EQ(statement->GetColumnDescriptor(column, &descriptor), 0) << record_of(*statement).message;
            EXPECT_EQ(descriptor->length, -1) << column;
        }
    }
}

TEST_F(Statements, OnlyCompanyNumbersFrom0To999AreExecuted) {
    auto statement = Prepared(kQuery);
    uint32_t rows = 0;
    // 1000 is the first number above the range. The largest unsigned value shows that the message
    // prints the number as signed: 0xFFFFFFFF appears as -1.
    for (uint32_t compnr : {1000u, 0xFFFFFFFFu}) {
        EXPECT_EQ(statement->Exec(compnr, &rows), -1);
        Record record = record_of(*statement);
        EXPECT_EQ(record.state, "HYS00");
        EXPECT_EQ(record.message, "Invalid company number " + std::to_string(static_cast<int32_t>(compnr)));
        EXPECT_EQ(statement->GetState(), SQLStatementState::kPrepared);
    }
    // Rows are stored per table and company. This one exists only for 999, the upper bound, so
    // getting 'z' proves that the number is accepted and that Exec reads that company's rows.
    fetches.rows[{"tccom001", 999}] = {
        {sql_string("z"), sql_integer(1), sql_real(1), sql_string("z"), sql_timestamp(0)}};
    EXPECT_EQ(Run(*statement, 999), Strings{"'z'"});
}

TEST_F(Statements, EveryUnboundParameterIsReportedBeforeExec) {
    auto statement = Prepared("SELECT cuno FROM tccom001 WHERE kind > :low AND kind < ? ORDER BY cuno");
    uint32_t rows = 0;
    EXPECT_EQ(statement->Exec(kCompany, &rows), -1);
    // One Exec reports both parameters, each in its own record. A named parameter is reported by
    // name, an unnamed one by its position counted from 1, whereas BindInteger counts from 0:
    // parameter number 2 is bound with index 1. Asking for a third record gives 100.
    EXPECT_EQ(record_of(*statement, 1).message, "Parameter 'low' not bound before exec");
    EXPECT_EQ(record_of(*statement, 2).message, "Parameter number 2 not bound before exec");
    EXPECT_EQ(record_of(*statement, 3).result, 100);
    ASSERT_EQ(statement->BindInteger(0, 1), 0);
    ASSERT_EQ(statement->BindInteger(1, 4), 0);
    EXPECT_EQ(Run(*statement), (Strings{"'c2'", "'c3'"}));
    // Bindings live on across executions, and a new value counts at the next one.
    ASSERT_EQ(statement->Break(), 0);
    // Only the upper bound is bound again. The lower one is still 1, so the condition becomes kind
    // > 1 AND kind < 5 and 'c4' joins the result.
    ASSERT_EQ(statement->BindInteger(1, 5), 0);
    EXPECT_EQ(Run(*statement), (Strings{"'c2'", "'c3'", "'c4'"}));
}

TEST_F(Statements, AFailedPrepareLeavesTheStatementAllocatedWithTheSyntaxErrorAndItsLine) {
    SQLStatement statement;
    // The line breaks in the text matter: the second equals sign stands on the third line, which
    // is the line the record must give.
    EXPECT_EQ(statement.Prepare("SELECT cuno\nFROM tccom001\nWHERE kind = = 1", session, 0), -1);
    Record record = record_of(statement);
    EXPECT_EQ(record.state, "42I00");
    EXPECT_EQ(record.native, 302);
    EXPECT_EQ(record.line, 3);
    EXPECT_EQ(statement.GetState(), SQLStatementState::kAllocated);
    // The session lists no statement after the failure, so a failed Prepare does not stay
    // registered with it.
    EXPECT_EQ(sql_session_statements_first(session), 0);
}

TEST_F(Statements, OnlyAnAnsiPrepareChecksTheCompanyRestrictionsOfItsTables) {
    // The check computes the tables' minimal company-number sets, which nothing else does before Exec.
    const std::string computed = "SQLVTreeData::CalculateMinimalTableCompnrSets:";
    const char* const query = "SELECT a.cuno FROM tccom001 a, tccom001 b WHERE a.cuno = b.cuno";
    set_sql_trace(0x1000);
    for (uint32_t mode : {0U, kSQLModeAnsi}) {
        SCOPED_TRACE(mode);
        CaptureStderr();
        SQLStatement statement;
        EXPECT_EQ(statement.Prepare(query, session, mode), 0);
        const std::string trace = GetCapturedStderr();
        // The two sides must agree in both rounds: the trace line has to be absent in mode 0 and
        // present in ANSI mode.
        EXPECT_EQ(trace.find(computed) != std::string::npos, mode == kSQLModeAnsi) << trace;
    }
    set_sql_trace(0);
    // One table restricted and the other not: only the ANSI prepare refuses it, at the restricted table's line.
    SQLStatement classic;
    // The company column is written _compnr for mode 0 and company_nr for the ANSI prepare;
    // otherwise the two queries are the same.
    EXPECT_EQ(classic.Prepare("SELECT a.cuno FROM tccom001 b,\ntccom001 a WHERE a._compnr = 100 AND a.cuno = b.cuno",
                              session, 0),
              0);
    SQLStatement ansi;
    EXPECT_EQ(ansi.Prepare("SELECT a.cuno FROM tccom001 b,\ntccom001 a WHERE a.company_nr = 100 AND a.cuno = b.cuno",
                           session, kSQLModeAnsi),
              -1);
    Record record = record_of(ansi);
    EXPECT_EQ(record.state, "42I89");
    EXPECT_EQ(record.native, 302);
    // The restricted table 'a' is put on the second line of the text and 'b' on the first, so the
    // line tells which of the two is reported.
    EXPECT_EQ(record.line, 2);
    EXPECT_EQ(record.message,
              "The company_nr column of 'a' is restricted, while the company_nr column of 'b' is not restricted, which "
              "is not allowed in ANSI parse mode");
}

TEST_F(Statements, AnUpdateOrDeletePreparesAfterTheChecksOfItsReferences) {
    SQLStatement refused;
    EXPECT_EQ(refused.Prepare("DELETE FROM tccom001 WHERE kind = 1", session, 0), -1);
    EXPECT_EQ(record_of(refused).state, "42I65");
    EXPECT_EQ(record_of(refused).message, "Table 'tccom001' has child tables");
    SQLStatement statement;
    // Same table and same condition as the refused DELETE, but an update of name passes the
    // reference checks.
    EXPECT_EQ(statement.Prepare("UPDATE tccom001 SET name = 'x' WHERE kind = 1", session, 0), 0);
    int32_t type = -1;
    EXPECT_EQ(statement.GetStatementType(&type), 0);
    EXPECT_EQ(type, SQLVTreeData::kUpdate);
}

TEST_F(Statements, TheTransactionsEndClosesItsStatements) {
    auto first = Prepared(kQuery);
    auto second = Prepared("SELECT name FROM tccom001");
    uint32_t rows = 0;
    ASSERT_EQ(first->Exec(kCompany, &rows), 0);
    EXPECT_EQ(sql_session_statements_first(session), 1);
    // Closing works on the session's own list and reaches the executed statement as well as the
    // merely prepared one. The objects themselves live on in their owners, which is why their
    // state can still be read; they no longer belong to a session.
    sql_session_statements_close(session);
    EXPECT_EQ(sql_session_statements_first(session), 0);
    EXPECT_EQ(first->GetState(), SQLStatementState::kAllocated);
    EXPECT_EQ(second->GetState(), SQLStatementState::kAllocated);
    EXPECT_EQ(first->GetSessionId(), 0);
}

TEST_F(Statements, TheStatementTraceShowsEachCallAndItsResult) {
    set_sql_trace(0x400);
    CaptureStderr();
    uint32_t number = 0;
    {
        SQLStatement statement;
        number = statement.GetStatementNumber();
        uint32_t rows = 0;
        // The return values are not checked here because the trace holds them. The condition
        // matches one row: the first Fetch writes a line with its value, the second returns 100
        // without one.
        statement.Prepare("SELECT cuno FROM tccom001 WHERE cuno = 'c2'", session, 0);
        statement.Exec(kCompany, &rows);
        statement.Fetch();
        statement.Fetch();
        statement.Break();
        statement.Close();
    }
    std::string trace = GetCapturedStderr();
    set_sql_trace(0);
    const std::string p = "[" + std::to_string(number) + "] ";
    // The Exec of a query reports nrows 0, as rows are only counted for a statement that changes
    // them.
    EXPECT_EQ(trace,
              p + "SQLStatement::Constructor\n" + p + "SQLStatement::Prepare( SessionId=" + std::to_string(session) +
                  " Mode=0 )\n" + p + "StatementText:\n" + p + "SELECT cuno FROM tccom001 WHERE cuno = 'c2'\n" + p +
                  "SQLStatement::Prepare() returns 0\n" + p + "SQLStatement::Exec( Compnr=3 )\n" + p +
                  "SQLStatement::Exec() returns 0 nrows 0\n" + p + "SQLStatement::Fetch()\n   [0] Str(2):'c2'\n" + p +
                  "SQLStatement::Fetch() returns 0\n" + p + "SQLStatement::Fetch()\n" + p +
                  "SQLStatement::Fetch() returns 100\n" + p + "SQLStatement::Break()\n" + p +
                  "SQLStatement::Break() returns 0\n" + p + "SQLStatement::Close()\n" + p +
                  "SQLStatement::Close() returns 0\n" + p + "SQLStatement::Destructor\n");
}

TEST_F(Statements, WithoutRoleConditionsNoExecutionTreeIsBuilt) {
    sql_set_statement_sources({.fetches = &fetches, .role_conditions = nullptr});
    auto statement = Prepared(kQuery);
    uint32_t rows = 0;
    // Prepare succeeds without role conditions; they are first needed when Exec builds the tree.
    // The failure leaves the statement prepared.
    EXPECT_EQ(statement->Exec(kCompany, &rows), -1);
    Record record = record_of(*statement);
    EXPECT_EQ(record.state, "QP999");
    EXPECT_EQ(record.native, 215);
    EXPECT_EQ(statement->GetState(), SQLStatementState::kPrepared);
}

/// The parse of a query, described as an UPDATE: a statement that is no query, whose execution processes no row.
std::unique_ptr<SQLVTObject> parse_as_update(std::string_view text, uint32_t flags, SQLVTreeData& tree_data) {
    std::unique_ptr<SQLVTObject> root = SQLParseStatement(text, flags, tree_data);
    // Set after the parse, so that a type stored by the parse itself cannot replace it.
    tree_data.statement_type = SQLVTreeData::kUpdate;
    return root;
}

TEST_F(Statements, AStatementThatIsNoQueryHasNoCursorAndGives100WhenNoRowChanged) {
    // The replacement parser is needed for this one Prepare only and is taken out again straight
    // after it, since it would apply to other statements too.
    sql_set_statement_parser(parse_as_update);
    SQLStatement statement;
    ASSERT_EQ(statement.Prepare("SELECT cuno FROM tccom001 WHERE kind > 100", session, 0), 0);
    sql_set_statement_parser(SQLParseStatement);
    EXPECT_EQ(statement.SetBufferSize(10), -1);
    Record record = record_of(statement);
    EXPECT_EQ(record.state, "07005");
    EXPECT_EQ(record.message, "Prepared statement is not a cursor specification - invalid call to SetBufferSize");

    uint32_t rows = 7;
    // The 100 is no failure: the statement counts as executed, with a row count of 0. It has no
    // cursor, so Fetch, Break and SaveRetryValues are refused, and Exec may follow without a
    // Break.
    EXPECT_EQ(statement.Exec(kCompany, &rows), 100);
    EXPECT_EQ(rows, 0u);
    EXPECT_EQ(statement.GetState(), SQLStatementState::kExecuted);
    for (const auto& call :
         std::vector<std::function<int32_t()>>{[&] { return statement.Fetch(); }, [&] { return statement.Break(); },
                                               [&] { return statement.SaveRetryValues(); }}) {
        EXPECT_EQ(call(), -1);
        EXPECT_EQ(record_of(statement).message, "There is no open cursor associated with the current statement");
    }
    // Without a cursor the statement runs again at once.
    EXPECT_EQ(statement.Exec(kCompany, &rows), 100);
    EXPECT_EQ(statement.Close(), 0);
}

TEST_F(Statements, EachOperationIsAPhaseOfTheQueryMonitorUnderTheStatementNumber) {
    const std::string file = environment.path("monitor");
    blat_open();
    blat_set_file_resource(file);
    blat_set_selection("sql 02");
    uint32_t number = 0;
    {
        auto statement = Prepared(kQuery);
        number = statement->GetStatementNumber();
        uint32_t rows = 0;
        ASSERT_EQ(statement->Exec(kCompany, &rows), 0);
        ASSERT_EQ(statement->Fetch(), 0);
        ASSERT_EQ(statement->SkipRows(2, &rows), 0);
        EXPECT_EQ(statement->Retry(), -1) << "no RETRY clause";
        ASSERT_EQ(statement->Break(), 0);
        // Neither the soft close nor the prepare that Exec then needs is a phase of its own.
        ASSERT_EQ(statement->SoftClose(), 0);
        ASSERT_EQ(statement->Exec(kCompany, &rows), 0);
        ASSERT_EQ(statement->Close(), 0);
    }
    // The monitor is closed before its file is opened, so that the finished trace is read.
    blat_close();
    std::vector<std::string> records;
    const StreamPtr trace = sopen_path(file, "r");
    ASSERT_TRUE(trace);
    while (const auto record = blat_read(*trace)) {
        // Records of other areas are passed over, because the offsets below hold only for SQL
        // records.
        if (record->area != kTraceSql) continue;
        const auto kind = load_big_endian<uint16_t>(record->data.data());
        // The id follows the kind in the text record, the start time in a phase record.
        const size_t id_at = kind == 0 ? 4 : 12;
        // Checked before the four bytes of the id are read: a text record needs at least 8 bytes,
        // a phase record 16. ASSERT leaves the test before a shorter record is read beyond its
        // end.
        ASSERT_GE(record->data.size(), id_at + 4);
        EXPECT_EQ(load_big_endian<uint32_t>(record->data.data() + id_at), number) << kind;
        records.push_back(std::to_string(kind));
    }
    // Matched to the calls: 1 and 0 come from Prepare, with its text; 2 from Exec, 3 from Fetch
    // and 3 again from SkipRows, 9 from the refused Retry, 4 from Break, then 2 from the second
    // Exec and 5 from Close. SoftClose adds none.
    EXPECT_EQ(records, (Strings{"1", "0", "2", "3", "3", "9", "4", "2", "5"}));
}

// The monitor learns the text of a statement whose prepare failed too, so that its phase can be told.
TEST_F(Statements, AFailedPrepareStillHandsTheMonitorItsText) {
    const std::string file = environment.path("monitor");
    blat_open();
    blat_set_file_resource(file);
    blat_set_selection("sql 012");
    const std::string text = "SELECT cuno FROM";
    {
        SQLStatement statement;
        ASSERT_EQ(statement.Prepare(text.c_str(), session, 0), -1);
    }
    blat_close();
    std::vector<std::string> texts;
    const StreamPtr trace = sopen_path(file, "r");
    ASSERT_TRUE(trace);
    while (const auto record = blat_read(*trace)) {
        // Only the text records, those of kind 0, are kept; the phases of the failed Prepare are
        // not of interest.
        if (record->area != kTraceSql || load_big_endian<uint16_t>(record->data.data()) != 0) continue;
        texts.push_back(record->data);
    }
    ASSERT_EQ(texts.size(), 1u);
    // The text is searched together with its closing zero byte, so one that goes on after FROM
    // does not match. The byte is built as a string of length 1 because a literal would end before
    // it.
    EXPECT_NE(texts[0].find(text + std::string(1, '\0')), std::string::npos);
}

}  // namespace
}  // namespace tarv::test

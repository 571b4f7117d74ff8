/*
 * Drives statements over leaves that fail on request and checks what the caller then sees: return
 * code, diagnostic record, statement state and whether the cursor can go on. A test sets switches
 * in FaultyFetches, which makes the leaves for Exec. Failures at attach and at a numbered fetch go
 * into a leaf when it is made, so they must be set before the tree is built, while failing breaks
 * and rows are read through references and reach leaves already at work. The last cases cover
 * time-outs, buffer sizes and dropped plans.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/client/transactions.h"
#include "env/time/clock.h"
#include "sql/base/exceptions.h"
#include "sql/statement/statement.h"
#include "sql/statement/statement_fixture.h"

namespace tarv::test {
namespace {

using Strings = std::vector<std::string>;
constexpr const char* kQuery = "SELECT cuno FROM tccom001 ORDER BY cuno";

/// A leaf whose Break throws while its switch is on, and whose rows throw what the test has put in its place.
class BreakingFetch : public SQLRSMemoryFetch {
public:
    // Keeps references to the two switches, so their owner has to outlive the leaves that are
    // still fetched from or broken off.
    BreakingFetch(std::vector<ColumnDescriptor> columns, std::vector<SQLRow> rows, const bool& failing,
                  const std::exception_ptr& failing_row)
        : SQLRSMemoryFetch(std::move(columns), std::move(rows)), failing(failing), failing_row(failing_row) {}

protected:
    void DoBreak() override {
        SQLRSMemoryFetch::DoBreak();
        if (failing) throw std::runtime_error("the leaf lost its statement");
    }
    int32_t DoFetch() override {
        // Thrown before the base moves on, so the failed call uses up no row and the next Fetch
        // can go on from the same place.
        if (failing_row) std::rethrow_exception(failing_row);
        return SQLRSMemoryFetch::DoFetch();
    }

private:
    const bool& failing;
    const std::exception_ptr& failing_row;
};

/// The sample rows through leaves that fail as a test asks.
class FaultyFetches : public MemoryFetches {
public:
    std::unique_ptr<SQLRowSource> CreateFetch(std::string_view table, int32_t compnr,
                                              const SQLIndexHint* hint) override {
        // The base's leaf serves for its columns and for the entry in `made`, which the tests
        // count; the leaf returned below is a new one with the same columns and rows.
        std::unique_ptr<SQLRowSource> made_leaf = MemoryFetches::CreateFetch(table, compnr, hint);
        auto& memory = static_cast<SQLRSMemoryFetch&>(*made_leaf);
        std::vector<ColumnDescriptor> columns;
        for (int32_t column = 0; column < memory.NumResultCols(); ++column)
            columns.push_back(*memory.GetColumnDescriptor(column));
        auto leaf =
            std::make_unique<BreakingFetch>(columns, rows[{std::string(table), compnr}], failing_breaks, failing_row);
        if (invalid_attaches > 0) {
            // Counts down per leaf: with 1 only the next tree is invalid and the one built in its
            // place works.
            --invalid_attaches;
            leaf->Fail(SQLRSMemoryFetch::Call::kAttach,
                       std::make_exception_ptr(SQLExInvalidExecTree("the table's definition changed")));
        }
        if (failing_fetch > 0) leaf->FailFetch(failing_fetch, SQLExDataException(306));
        // A plain pointer to a leaf that the caller owns from here on; it is good only while the
        // execution tree holding that leaf lives.
        last = leaf.get();
        return leaf;
    }

    bool failing_breaks = false;
    /// What every row of every leaf throws while it is set.
    std::exception_ptr failing_row;
    // Counted from 1, so 2 lets the first row through; 0 stands for no failure.
    int32_t failing_fetch = 0;
    /// The leaf made last.
    SQLRSMemoryFetch* last = nullptr;
    int32_t invalid_attaches = 0;
};

class StatementFaults : public Statements {
protected:
    StatementFaults() {
        faulty.rows = fetches.rows;
        sql_set_statement_sources({.fetches = &faulty, .role_conditions = &roles, .combo_allowed = 1});
    }

    // Leaves a cursor open on its first row. A failed ASSERT returns from this helper alone, not
    // from the test that calls it.
    void Executed(SQLStatement& statement) {
        uint32_t rows = 0;
        ASSERT_EQ(statement.Exec(kCompany, &rows), 0) << record_of(statement).message;
        ASSERT_EQ(statement.Fetch(), 0);
    }

    FaultyFetches faulty;
};

TEST_F(StatementFaults, ALeafFailingAtBreakIsRecordedAndTheStatementIsBrokenOffAllTheSame) {
    auto statement = Prepared(kQuery);
    Executed(*statement);
    faulty.failing_breaks = true;
    EXPECT_EQ(statement->Break(), -1);
    Record record = record_of(*statement);
    EXPECT_EQ(record.state, "QP000");
    EXPECT_EQ(record.native, 215);
    EXPECT_EQ(record.message, "SQLStatement::Break(): Unexpected exception");
    // The failure shows in the return code and the record, not in the state, which is the one a
    // good Break leaves.
    EXPECT_EQ(statement->GetState(), SQLStatementState::kPrepared);

    faulty.failing_breaks = false;
    Executed(*statement);
    faulty.failing_breaks = true;
    EXPECT_EQ(statement->Close(), -1);
    EXPECT_EQ(record_of(*statement).message, "SQLStatement::Close(): Unexpected exception");
    EXPECT_EQ(statement->GetState(), SQLStatementState::kAllocated);
    EXPECT_EQ(sql_session_statements_first(session), 0);

    // The failed tree was not cached: the next prepare of the text builds a new one.
    faulty.failing_breaks = false;
    const size_t leaves = faulty.made.size();
    auto again = Prepared(kQuery);
    Executed(*again);
    EXPECT_EQ(faulty.made.size(), leaves + 1);
}

TEST_F(StatementFaults, SoftCloseAndTheDestructorSurviveAFailingLeaf) {
    auto statement = Prepared(kQuery);
    Executed(*statement);
    faulty.failing_breaks = true;
    EXPECT_EQ(statement->SoftClose(), -1);
    EXPECT_EQ(record_of(*statement).message, "SQLStatement::SoftClose(): Unexpected exception");
    EXPECT_EQ(statement->GetState(), SQLStatementState::kSoftClosed);
    faulty.failing_breaks = false;
    uint32_t rows = 0;
    ASSERT_EQ(statement->Exec(kCompany, &rows), 0);
    faulty.failing_breaks = true;
    // The cursor is open and its break throws. An exception leaving a destructor would end the
    // process, so coming past this line is part of the check.
    statement.reset();
    EXPECT_EQ(sql_session_statements_first(session), 0);
}

TEST_F(StatementFaults, AnInvalidTreeIsBuiltAfreshOnceAndThenReported) {
    faulty.invalid_attaches = 1;
    auto statement = Prepared(kQuery);
    uint32_t rows = 0;
    ASSERT_EQ(statement->Exec(kCompany, &rows), 0) << record_of(*statement).message;
    // One leaf from the invalid tree and one from its replacement.
    EXPECT_EQ(faulty.made.size(), 2u);
    ASSERT_EQ(statement->Break(), 0);
    ASSERT_EQ(statement->Close(), 0);

    // More failures than Exec has tries, and a text not used before, so that no good tree can come
    // from the cache.
    faulty.invalid_attaches = 100;
    auto stale = Prepared("SELECT name FROM tccom001");
    EXPECT_EQ(stale->Exec(kCompany, &rows), -1);
    Record record = record_of(*stale);
    EXPECT_EQ(record.state, "QP999");
    EXPECT_EQ(record.message, "the table's definition changed");
    // Two more than before: one rebuild, then the error is reported instead of a third try.
    EXPECT_EQ(faulty.made.size(), 4u);
    EXPECT_EQ(stale->GetState(), SQLStatementState::kPrepared);
}

TEST_F(StatementFaults, AFailingFetchGivesTheLeafsErrorAndLeavesTheCursorOpen) {
    faulty.failing_fetch = 2;
    auto statement = Prepared("SELECT cuno FROM tccom001");
    Executed(*statement);
    EXPECT_EQ(statement->Fetch(), -1);
    Record record = record_of(*statement);
    EXPECT_EQ(record.state, "22000");
    EXPECT_EQ(record.native, 306);
    EXPECT_EQ(statement->GetState(), SQLStatementState::kExecuted);
    EXPECT_EQ(statement->Break(), 0);
}

TEST_F(StatementFaults, ARowAfterAFailedOneClearsItsRecordAndAfterTheLastRowTheLeafIsAskedNoMore) {
    faulty.failing_fetch = 2;
    auto statement = Prepared("SELECT cuno FROM tccom001");
    Executed(*statement);
    EXPECT_EQ(statement->Fetch(), -1);
    EXPECT_EQ(record_of(*statement).native, 306);
    int32_t result = 0, rows = 0;
    while ((result = statement->Fetch()) == 0) {
        ++rows;
        EXPECT_EQ(record_of(*statement).result, kSQLNoData) << "the failure's record goes with the next row";
    }
    EXPECT_EQ(result, 100);
    EXPECT_GT(rows, 0);
    const int32_t asked = faulty.last->Fetches();
    EXPECT_EQ(statement->Fetch(), 100);
    EXPECT_EQ(statement->Fetch(), 100);
    EXPECT_EQ(faulty.last->Fetches(), asked);
    EXPECT_EQ(statement->Break(), 0);
}

// A fetch that nothing watches takes its own way to the row; its failures give the records that a traced one gives.
TEST_F(StatementFaults, AFetchThatFailsOtherwiseThanTheEngineGivesItsRecordWhetherTracedOrNot) {
    const struct {
        std::exception_ptr failure;
        std::string state;
        int32_t native;
        std::string message;
    } kCases[] = {
        {std::make_exception_ptr(std::runtime_error("lost")), "QP000", 215,
         "SQLStatement::Fetch(): Unexpected exception"},
        {std::make_exception_ptr(std::bad_alloc()), "QP501", 501, "No more memory"},
    };
    for (const auto& each : kCases) {
        for (const int32_t trace : {0, 0x400}) {
            SCOPED_TRACE(testing::Message() << each.message << " traced " << trace);
            set_sql_trace(trace);
            auto statement = Prepared("SELECT cuno FROM tccom001");
            Executed(*statement);
            // Set after the first row, which Executed needs, and cleared before the Fetch that has
            // to succeed.
            faulty.failing_row = each.failure;
            EXPECT_EQ(statement->Fetch(), -1);
            faulty.failing_row = nullptr;
            set_sql_trace(0);
            const Record record = record_of(*statement);
            EXPECT_EQ(record.state, each.state);
            EXPECT_EQ(record.native, each.native);
            EXPECT_EQ(record.message, each.message);
            EXPECT_EQ(statement->Fetch(), 0) << "the cursor stays on its rows";
            EXPECT_EQ(record_of(*statement).result, kSQLNoData);
            EXPECT_EQ(statement->Break(), 0);
        }
    }
}

TEST_F(StatementFaults, EveryExecutionHandsTheTreeItsDeadlineAndBufferSize) {
    auto statement = Prepared(kQuery);
    uint32_t rows = 0;
    // Runs one execution and gives the deadline its leaf received, a point in time in seconds; 0
    // means none.
    auto deadline_of = [&] {
        EXPECT_EQ(statement->Exec(kCompany, &rows), 0) << record_of(*statement).message;
        EXPECT_EQ(statement->Break(), 0);
        return faulty.last->LeafTimeOut();
    };
    EXPECT_EQ(deadline_of(), 0);
    ASSERT_EQ(c_set_transaction_timeout(session, 20), 0);
    // The clock may tick during Exec, so the deadline is bounded on both sides: started at second
    // 1000 and done at 1001, a time-out of 20 gives 1020 to 1021.
    int64_t before = al_stamp().seconds;
    int64_t deadline = deadline_of();
    EXPECT_GE(deadline, before + 20);
    EXPECT_LE(deadline, al_stamp().seconds + 20);
    // 45 replaces the transaction's 20, though it is the longer one.
    ASSERT_EQ(statement->SetTimeOut(45), 0);
    before = al_stamp().seconds;
    deadline = deadline_of();
    EXPECT_GE(deadline, before + 45);
    EXPECT_LE(deadline, al_stamp().seconds + 45);
    // The statement's own 0 switches the transaction's time-out off.
    ASSERT_EQ(statement->SetTimeOut(0), 0);
    EXPECT_EQ(deadline_of(), 0);

    EXPECT_EQ(faulty.last->BufferSize(), 0);
    ASSERT_EQ(statement->SetBufferSize(7), 0);
    deadline_of();
    EXPECT_EQ(faulty.last->BufferSize(), 7);
    // Close forgets the buffer size, not the time-out.
    ASSERT_EQ(statement->Close(), 0);
    ASSERT_EQ(statement->Prepare(kQuery, session, 0), 0);
    // Had Close forgotten the time-out of 0, the transaction's 20 would apply and give a deadline.
    EXPECT_EQ(deadline_of(), 0);
}

TEST_F(StatementFaults, ADroppedPlanIsPreparedAgainWhenAnotherTreeIsNeeded) {
    setenv("DELETE_VTREE", "1", 1);
    auto statement = Prepared("SELECT cuno FROM tccom001 WHERE kind >= :low ORDER BY cuno");
    ASSERT_EQ(statement->BindInteger(0, 4), 0);
    const Strings expected = {"'c4'", "'c5'"};
    for (uint32_t compnr : {100u, 100u, 200u, 100u}) {
        EXPECT_EQ(Run(*statement, compnr), expected) << compnr;
        ASSERT_EQ(statement->Break(), 0);
    }
    // The second run for 100 reuses its tree, 200 needs a new one, and going back to 100 builds a
    // third, where a kept plan would have had the first one ready.
    EXPECT_EQ(faulty.made.size(), 3u);
    // The environment belongs to the process, so later tests would drop their plans too.
    unsetenv("DELETE_VTREE");
}

}  // namespace
}  // namespace tarv::test

/*
 * Checks where a result set resumes after SaveRetryValues and Retry, and how AS SET WITH n ROWS
 * limits one. A retry test executes a query, reads part of it with fetch, saves a retry point and
 * calls Retry; the rows delivered afterwards show where the cursor was put back. Both calls need
 * an open cursor and a query with a RETRY clause.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sql/statement/statement.h"
#include "sql/statement/statement_fixture.h"

namespace tarv::test {
namespace {

using Strings = std::vector<std::string>;

/// The next `count` rows' first column.
Strings fetch(SQLStatement& statement, int32_t count) {
    Strings rows;
    SQLValueStore* value = nullptr;
    EXPECT_EQ(statement.GetValueStoreAddr(0, &value), 0);
    // The count is tested before Fetch, so no extra row is consumed and the caller's next read
    // starts right behind the last one returned. Each Fetch refills the same value store, hence
    // the text is taken before the next call. Fewer rows come back if Fetch gives nonzero first.
    for (int32_t n = 0; n < count && statement.Fetch() == 0; ++n) rows.push_back(value_text(*value));
    return rows;
}

class Retries : public Statements {
protected:
    std::unique_ptr<SQLStatement> Executed(const std::string& text) {
        auto statement = Prepared(text);
        uint32_t rows = 0;
        // EXPECT and not ASSERT: the latter returns without a value, which does not compile in a
        // function that returns the statement.
        EXPECT_EQ(statement->Exec(kCompany, &rows), 0) << record_of(*statement).message;
        return statement;
    }
};

TEST_F(Retries, ARepeatedTransactionContinuesAfterTheSavedRow) {
    auto statement = Executed("SELECT cuno, kind FROM tccom001 ORDER BY cuno WITH RETRY");
    EXPECT_EQ(fetch(*statement, 3), (Strings{"'c1'", "'c2'", "'c3'"}));
    ASSERT_EQ(statement->SaveRetryValues(), 0);
    EXPECT_EQ(fetch(*statement, 1), Strings{"'c4'"});
    ASSERT_EQ(statement->Retry(), 0) << record_of(*statement).message;
    EXPECT_EQ(statement->GetState(), SQLStatementState::kExecuted);
    EXPECT_EQ(Rest(*statement), (Strings{"'c4'", "'c5'"}));

    // The retry point survives the retry: without a new save the next retry starts from it again.
    ASSERT_EQ(statement->Retry(), 0);
    // Saving straight after a retry, before a row is read, keeps the old point: the next row is
    // still 'c4', not 'c1'.
    EXPECT_EQ(statement->SaveRetryValues(), 0);
    EXPECT_EQ(fetch(*statement, 1), Strings{"'c4'"});
    ASSERT_EQ(statement->Retry(), 0);
    EXPECT_EQ(Rest(*statement), (Strings{"'c4'", "'c5'"}));
}

TEST_F(Retries, RepeatLastRowDeliversTheSavedRowAgain) {
    auto statement = Executed("SELECT cuno FROM tccom001 ORDER BY cuno DESC WITH RETRY REPEAT LAST ROW");
    EXPECT_EQ(fetch(*statement, 2), (Strings{"'c5'", "'c4'"}));
    ASSERT_EQ(statement->SaveRetryValues(), 0);
    // The saved row is 'c4', the second in descending order; with REPEAT LAST ROW it comes first
    // again instead of 'c3'.
    ASSERT_EQ(statement->Retry(), 0) << record_of(*statement).message;
    EXPECT_EQ(Rest(*statement), (Strings{"'c4'", "'c3'", "'c2'", "'c1'"}));
}

TEST_F(Retries, ARetryPointBeforeTheFirstOrAfterTheLastRow) {
    auto statement = Executed("SELECT cuno FROM tccom001 ORDER BY cuno WITH RETRY");
    // Nothing read yet: nothing to do.
    EXPECT_EQ(statement->Retry(), 0);
    // A point saved before the first row makes Retry start over, so all 5 rows come again although
    // 3 were read. One saved after the last row leaves nothing to deliver.
    ASSERT_EQ(statement->SaveRetryValues(), 0);
    EXPECT_EQ(fetch(*statement, 3).size(), 3u);
    ASSERT_EQ(statement->Retry(), 0);
    EXPECT_EQ(Rest(*statement).size(), 5u);
    ASSERT_EQ(statement->SaveRetryValues(), 0);
    ASSERT_EQ(statement->Retry(), 0);
    EXPECT_EQ(statement->Fetch(), 100);
}

TEST_F(Retries, RetryPointsNeedARetryClauseAndAnOpenCursor) {
    auto plain = Executed("SELECT cuno FROM tccom001");
    EXPECT_EQ(plain->SaveRetryValues(), -1);
    EXPECT_EQ(record_of(*plain).message, "SaveRetryValues called on a statement without retry clause");
    EXPECT_EQ(plain->Retry(), -1);
    EXPECT_EQ(record_of(*plain).state, "HYS03");

    auto statement = Executed("SELECT cuno FROM tccom001 ORDER BY cuno WITH RETRY");
    ASSERT_EQ(statement->Break(), 0);
    EXPECT_EQ(statement->SaveRetryValues(), -1);
    EXPECT_EQ(record_of(*statement).message, "Function sequence error - SaveRetryValues called out of sequence");
    EXPECT_EQ(statement->Retry(), -1);
    EXPECT_EQ(record_of(*statement).message, "Function sequence error - Retry called out of sequence");
}

TEST_F(Retries, TheSetSizeLimitsTheRowsAndRefusesALimitBelowOne) {
    auto constant = Executed("SELECT cuno FROM tccom001 ORDER BY cuno AS SET WITH 2 ROWS");
    EXPECT_EQ(Rest(*constant), (Strings{"'c1'", "'c2'"}));

    auto statement = Prepared("SELECT cuno FROM tccom001 ORDER BY cuno AS SET WITH :most ROWS");
    ASSERT_EQ(statement->BindInteger(0, 3), 0);
    EXPECT_EQ(Run(*statement).size(), 3u);
    ASSERT_EQ(statement->Break(), 0);
    // Binding 0 succeeds; only Exec evaluates the limit and refuses it. The statement stays
    // prepared, so a new binding can follow without another Prepare. A null limit is refused with
    // the same state.
    ASSERT_EQ(statement->BindInteger(0, 0), 0);
    uint32_t rows = 0;
    EXPECT_EQ(statement->Exec(kCompany, &rows), -1);
    Record record = record_of(*statement);
    EXPECT_EQ(record.state, "QP050");
    EXPECT_EQ(record.message, "Invalid maximum rows value 0");
    EXPECT_EQ(statement->GetState(), SQLStatementState::kPrepared);
    ASSERT_EQ(statement->BindNull(0), 0);
    EXPECT_EQ(statement->Exec(kCompany, &rows), -1);
    EXPECT_EQ(record_of(*statement).state, "QP050");
}

}  // namespace
}  // namespace tarv::test

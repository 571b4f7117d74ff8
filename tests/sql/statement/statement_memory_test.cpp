// Memory running out at each allocation of an operation in turn. This program's operator new refuses memory on demand.
#include <gtest/gtest.h>

#include <string>

#include "sql/base/diagnostics.h"
#include "sql/client/schema.h"
#include "sql/statement/statement.h"
#include "sql/statement/statement_fixture.h"
#include "sql/statement/statement_registry.h"
#include "sql/support/sql_settings.h"
#include "support/refusing_allocator/refusing_allocator.h"

namespace tarv::test {
namespace {

constexpr const char* kQuery = "SELECT cuno FROM tccom001 ORDER BY cuno";

using StatementMemory = Statements;

TEST_F(StatementMemory, APrepareThatRunsOutOfMemoryAnywhereIsUnregisteredAndReportsQP501) {
    // The plan waits in the cache, so that each prepare takes it again and registers the statement. Another
    // statement of the session holds the entry that the session's table keeps from the close, so that the
    // registration needs memory of its own.
    Prepared(kQuery)->Close();
    auto other = Prepared("SELECT cuno FROM tccom001");
    const auto registered = [](const SQLStatement& wanted) {
        bool found = false;
        sql_for_each_statement([&](SQLStatement& statement) { found = found || &statement == &wanted; });
        return found;
    };
    long failing = 0;
    for (;; ++failing) {
        SQLStatement statement;
        refuse_allocations(failing, Refusal::kOnce);
        const int32_t result = statement.Prepare(kQuery, session, 0);
        const bool reached = grant_allocations();
        if (!reached) {
            ASSERT_EQ(result, 0) << record_of(statement).message;
            break;
        }
        if (result == 0) continue;  // a failure that the prepare got over, such as a lost cache entry
        Record record = record_of(statement);
        EXPECT_EQ(record.state, "QP501") << failing;
        EXPECT_EQ(record.native, 501);
        EXPECT_EQ(record.message, "No more memory");
        EXPECT_EQ(statement.GetState(), SQLStatementState::kAllocated) << failing;
        EXPECT_EQ(statement.GetSessionId(), 0) << failing;
        EXPECT_FALSE(registered(statement)) << failing;
    }
    EXPECT_GT(failing, 0);
    EXPECT_TRUE(registered(*other));
}

TEST_F(StatementMemory, TheFirstPrepareReadsTheSoftCloseSettingAgainAfterRunningOutOfMemory) {
    sql_settings().tarv_sql_soft_close_delay = 0;
    // The table's schema is read before: memory running out in the data dictionary is not this test's.
    ASSERT_NE(sql_schema_get("tccom001"), nullptr);
    constexpr const char* kText = "SELECT cuno FROM tccom001 WHERE kind > 3";
    for (long failing = 0; failing < 100000; ++failing) {
        SQLStatement statement;
        refuse_allocations(failing, Refusal::kOnce);
        const int32_t result = statement.Prepare(kText, session, 0);
        const bool reached = grant_allocations();
        if (result != 0) {
            EXPECT_EQ(record_of(statement).state, "QP501") << failing;
            continue;
        }
        if (reached) continue;
        // The setting was read whole at last: a delay of 0 soft-closes at the Break.
        uint32_t rows = 0;
        ASSERT_EQ(statement.Exec(kCompany, &rows), 0) << record_of(statement).message;
        ASSERT_EQ(statement.Break(), 0);
        EXPECT_EQ(statement.GetState(), SQLStatementState::kSoftClosed);
        break;
    }
}

TEST_F(StatementMemory, AParseThatRunsOutOfMemoryAnywhereReportsQP501) {
    // The table's definition is read before: memory running out in the data dictionary is not this test's.
    Prepared("SELECT name FROM tccom001");
    long failing = 0;
    for (;; ++failing) {
        // A text of its own each time, so that every try parses.
        const std::string text = "SELECT cuno, name FROM tccom001 WHERE kind <> " + std::to_string(failing) +
                                 " AND name LIKE 'a%' ORDER BY cuno";
        SQLStatement statement;
        refuse_allocations(failing, Refusal::kOnce);
        const int32_t result = statement.Prepare(text.c_str(), session, 0);
        const bool reached = grant_allocations();
        if (!reached) {
            ASSERT_EQ(result, 0) << record_of(statement).message;
            break;
        }
        if (result == 0) continue;
        EXPECT_EQ(record_of(statement).state, "QP501") << failing << ": " << record_of(statement).message;
        EXPECT_EQ(statement.GetState(), SQLStatementState::kAllocated) << failing;
    }
    EXPECT_GT(failing, 0);
}

TEST_F(StatementMemory, AnExecutionThatRunsOutOfMemoryAnywhereReportsQP501AndKeepsTheStatementsState) {
    auto statement = Prepared("SELECT cuno FROM tccom001 WHERE kind >= :low ORDER BY cuno");
    ASSERT_EQ(statement->BindInteger(0, 2), 0);
    fetches.rows[{"tccom001", 999}] = fetches.rows[{"tccom001", kCompany}];
    long failing = 0;
    // Each try executes for a company of its own, so that it builds a new execution tree and meets every
    // allocation of the build in turn; the last, which no failure reaches, reads the rows.
    for (; failing < 999; ++failing) {
        refuse_allocations(failing, Refusal::kOnce);
        uint32_t rows = 0;
        const int32_t result = statement->Exec(static_cast<uint32_t>(failing < 998 ? failing : 999), &rows);
        const bool reached = grant_allocations();
        if (result != 0) {
            ASSERT_TRUE(reached) << failing;
            EXPECT_EQ(record_of(*statement).state, "QP501") << failing;
            EXPECT_EQ(statement->GetState(), SQLStatementState::kPrepared) << failing;
            continue;
        }
        ASSERT_EQ(statement->Break(), 0);
        if (!reached) break;
    }
    ASSERT_LT(failing, 998) << "an execution met no failure";
    uint32_t rows = 0;
    ASSERT_EQ(statement->Exec(999, &rows), 0);
    EXPECT_EQ(Rest(*statement).size(), 4u);
}

TEST_F(StatementMemory, ARetryThatRunsOutOfMemoryAnywhereReportsQP501AndLeavesNoCursor) {
    auto statement = Prepared("SELECT cuno, kind FROM tccom001 ORDER BY cuno WITH RETRY");
    long failing = 0;
    // Each try runs for a company of its own, so that its retry builds a new execution tree.
    for (; failing < 999; ++failing) {
        const auto compnr = static_cast<uint32_t>(failing);
        fetches.rows[{"tccom001", compnr}] = fetches.rows[{"tccom001", kCompany}];
        uint32_t rows = 0;
        ASSERT_EQ(statement->Exec(compnr, &rows), 0) << record_of(*statement).message;
        ASSERT_EQ(statement->Fetch(), 0);
        ASSERT_EQ(statement->Fetch(), 0);
        ASSERT_EQ(statement->SaveRetryValues(), 0);
        ASSERT_EQ(statement->Fetch(), 0);
        refuse_allocations(failing, Refusal::kOnce);
        const int32_t result = statement->Retry();
        const bool reached = grant_allocations();
        if (result != 0) {
            ASSERT_TRUE(reached) << failing;
            EXPECT_EQ(record_of(*statement).state, "QP501") << failing;
            EXPECT_EQ(statement->GetState(), SQLStatementState::kPrepared) << failing;
            EXPECT_EQ(statement->Fetch(), -1) << "no cursor is left open";
            continue;
        }
        SQLValueStore* value = nullptr;
        ASSERT_EQ(statement->GetValueStoreAddr(0, &value), 0);
        ASSERT_EQ(statement->Fetch(), 0) << failing;
        EXPECT_EQ(value_text(*value), "'c3'") << failing;
        ASSERT_EQ(statement->Break(), 0);
        if (!reached) break;
    }
    EXPECT_LT(failing, 999) << "a retry met no failure";
}

TEST_F(StatementMemory, AnOperationThatFindsNoMemoryForItsRecordsReportsQP501) {
    auto statement = Prepared("SELECT cuno FROM tccom001 WHERE kind = :k AND name = :n");
    // From here on nothing is granted: not even the text of the first "HYS05" can be made.
    refuse_allocations(0, Refusal::kEveryOne);
    uint32_t rows = 0;
    const int32_t result = statement->Exec(kCompany, &rows);
    grant_allocations();
    EXPECT_EQ(result, -1);
    char state[6] = "";
    char message[64] = "x";
    int32_t native = -1;
    EXPECT_EQ(statement->GetDiagRec(1, state, &native, message, sizeof message, nullptr, nullptr), 0);
    EXPECT_STREQ(state, "QP501");
    EXPECT_EQ(native, 501);
    EXPECT_STREQ(message, "") << "the record itself found no memory";
    EXPECT_EQ(statement->GetDiagRec(2, state, &native, message, sizeof message, nullptr, nullptr), 100);

    // The next operation clears the spare place.
    ASSERT_EQ(statement->BindInteger(0, 1), 0);
    EXPECT_EQ(statement->GetDiagRec(1, state, &native, message, sizeof message, nullptr, nullptr), 100);
}

TEST(SQLDiagRecList, ARecordThatFindsNoMemoryKeepsItsCodeAndIgnoresTheNextUntilClear) {
    pSQLDiagRecList records;
    records.Add("HYS05", 0, "Parameter 'first' not bound before exec", 0);
    const std::string text = "Parameter 'second' not bound before exec";
    refuse_allocations(0, Refusal::kEveryOne);
    records.Add("42I00", 302, text, 4);
    records.Add("HYS05", 0, text, 0);
    grant_allocations();
    ASSERT_EQ(records.Count(), 2u);
    char state[6] = "";
    char message[64] = "x";
    int32_t native = -1;
    int32_t length = -1;
    int32_t line = -1;
    EXPECT_EQ(records.Get(1, state, &native, message, sizeof message, &length, &line), 0);
    EXPECT_STREQ(state, "42I00");
    EXPECT_EQ(native, 302);
    EXPECT_STREQ(message, "");
    EXPECT_EQ(length, 0);
    EXPECT_EQ(line, 4);
    EXPECT_EQ(records.Get(2, state, &native, message, sizeof message, &length, &line), 0);
    EXPECT_STREQ(message, "Parameter 'first' not bound before exec");
    EXPECT_EQ(records.Get(3, state, &native, message, sizeof message, &length, &line), 100);

    records.Clear();
    records.Add("HYS05", 0, text, 0);
    EXPECT_EQ(records.Get(1, state, &native, message, sizeof message, &length, &line), 0);
    EXPECT_EQ(message, text);
    EXPECT_EQ(records.Count(), 1u);
}

}  // namespace
}  // namespace tarv::test

/*
 * Checks what outlives one use of a statement: the plan that a closed statement leaves to the next
 * prepare of its text, and the execution trees that a plan keeps for further executions. A plan is
 * followed by its query id, which stays the number of the statement that parsed it; trees and the
 * cache itself are followed by the trace lines that cache_trace catches. The soft-close case turns
 * a clock of its own, so that a time-out comes without waiting. Settings, trace flags, clock and
 * languages reach beyond the statement under test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "env/texts/data_languages.h"
#include "env/time/clock.h"
#include "sql/statement/sql_lifetime.h"
#include "sql/statement/statement.h"
#include "sql/statement/statement_fixture.h"
#include "support/programs.h"
#include "util/strings.h"

namespace tarv::test {
namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

constexpr const char* kQuery = "SELECT cuno FROM tccom001 ORDER BY cuno";

/// The trace lines of `run` under the cache flag.
template <class Run>
std::vector<std::string> cache_trace(Run run) {
    set_sql_trace(0x40);
    CaptureStderr();
    run();
    std::string written = GetCapturedStderr();
    set_sql_trace(0);
    std::vector<std::string> lines;
    // split_lines gives views into `written`, which ends with this function, so each line is
    // copied.
    for (std::string_view line : split_lines(written)) lines.emplace_back(line);
    return lines;
}

// Compares whole lines, so a statement number or a rate in the expected text has to match to its
// last digit.
bool has_line(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& candidate : lines)
        if (candidate == line) return true;
    return false;
}

size_t count_prefixed(const std::vector<std::string>& lines, const std::string& prefix) {
    size_t count = 0;
    for (const std::string& line : lines) count += line.starts_with(prefix) ? 1 : 0;
    return count;
}

TEST_F(Statements, TheCacheHandsAClosedStatementsPlanToTheNextPrepareOfItsText) {
    std::vector<std::string> lines = cache_trace([&] {
        // Not counted as a lookup: of the three prepares just the second, a hit, and the third, a
        // miss, make up the rate of 1/2.
        auto first = Prepared(kQuery);
        EXPECT_EQ(first->Close(), 0);
        auto second = Prepared(kQuery);
        // A plan parsed afresh would carry the second statement's own number here.
        EXPECT_EQ(second->GetQueryId(), static_cast<int32_t>(first->GetStatementNumber()));
        // The second holds the cached plan, so the third parses its own.
        auto third = Prepared(kQuery);
        EXPECT_EQ(third->GetQueryId(), static_cast<int32_t>(third->GetStatementNumber()));
        EXPECT_EQ(Run(*third), (std::vector<std::string>{"'c1'", "'c2'", "'c3'", "'c4'", "'c5'"}));
        // The rate is written at the clean-up, so this has to run while the trace is still caught.
        sql_cleanup();
    });
    EXPECT_TRUE(has_line(lines, "SQL Statement cache size: 330"));
    // Lookups 2, hits 1.
    EXPECT_TRUE(has_line(lines, "SQL Statement cache efficiency: 0.500000"));
}

TEST_F(Statements, ACacheOfSizeZeroIsNeverMade) {
    // The cache is set up during the run below, so its size has to be in place before that.
    sql_settings().tarv_sql_stmt_cache_size = 0;
    std::vector<std::string> lines = cache_trace([&] {
        auto first = Prepared(kQuery);
        EXPECT_EQ(first->Close(), 0);
        auto second = Prepared(kQuery);
        EXPECT_EQ(second->GetQueryId(), static_cast<int32_t>(second->GetStatementNumber()));
        sql_cleanup();
    });
    EXPECT_EQ(count_prefixed(lines, "SQL Statement cache disabled"), 1u);
    EXPECT_EQ(count_prefixed(lines, "SQL Statement cache efficiency: "), 0u);
}

TEST_F(Statements, ACachedPlanServesOnlyItsOwnMode) {
    auto first = Prepared(kQuery);
    EXPECT_EQ(first->Close(), 0);
    auto ansi = Prepared(kQuery, kSQLModeAnsi);
    // Finding the text is not enough: the cached plan was parsed in mode 0, so this prepare parses
    // its own.
    EXPECT_EQ(ansi->GetQueryId(), static_cast<int32_t>(ansi->GetStatementNumber()));
    // The plan of the other mode was destroyed, not put back.
    auto again = Prepared(kQuery);
    EXPECT_EQ(again->GetQueryId(), static_cast<int32_t>(again->GetStatementNumber()));
}

TEST_F(Statements, TwoStatementsOfOneTextEachGiveBackTheirOwnPlan) {
    auto first = Prepared(kQuery);
    auto second = Prepared(kQuery);
    // `second` parsed its own plan while `first` held the other, so the cache now gets two plans
    // under one text.
    EXPECT_EQ(first->Close(), 0);
    EXPECT_EQ(second->Close(), 0);
    auto third = Prepared(kQuery);
    auto fourth = Prepared(kQuery);
    // The newest comes out first.
    EXPECT_EQ(third->GetQueryId(), static_cast<int32_t>(second->GetStatementNumber()));
    EXPECT_EQ(fourth->GetQueryId(), static_cast<int32_t>(first->GetStatementNumber()));
}

TEST_F(Statements, AnExecutionTreeIsKeptForItsCompanyAndTakenAgainFromThePlansCache) {
    auto statement = Prepared(kQuery);
    auto run = [&](uint32_t compnr) {
        return cache_trace([&] {
            EXPECT_EQ(Run(*statement, compnr).size(), 5u);
            EXPECT_EQ(statement->Break(), 0);
        });
    };
    const std::string prefix = "[" + std::to_string(statement->GetStatementNumber()) + "] ";
    EXPECT_TRUE(has_line(run(100), prefix + "No matching execution tree in cache."));
    EXPECT_TRUE(has_line(run(100), prefix + "Reuse current execution tree."));
    std::vector<std::string> other = run(200);
    // Two steps: the tree at hand, built for 100, is refused first, and only then is the plan's
    // cache searched.
    EXPECT_TRUE(has_line(other, prefix + "Cannot reuse current execution tree."));
    EXPECT_TRUE(has_line(other, prefix + "No matching execution tree in cache."));
    std::vector<std::string> back = run(100);
    EXPECT_TRUE(has_line(back, prefix + "Cannot reuse current execution tree."));
    EXPECT_TRUE(has_line(back, prefix + "Execution tree from cache."));
    // One leaf is made per tree built: one for 100 and one for 200. The reused and the cached tree
    // added none.
    EXPECT_EQ(fetches.made.size(), 2u);

    // Five trees at most: after six other companies the first is built again.
    for (int32_t compnr : {200, 300, 400, 500, 600, kCompany}) run(static_cast<uint32_t>(compnr));
    // Seven companies have now been run, 100 longest ago, so its tree has made room for a later
    // one.
    EXPECT_TRUE(has_line(run(100), prefix + "No matching execution tree in cache."));
}

TEST_F(Statements, ATreeIsKeptAcrossDataLanguagesUnlessTheStatementReadsTheLanguage) {
    al_read_data_langs("en_US:b\nnl:a\n");
    al_set_current_lang(0);
    auto plain = Prepared(kQuery);
    // Mode bit 0x200 reads a multi-language column in the statement's data language.
    auto translated = Prepared("SELECT item, dsca FROM tcitm001", 0x200);
    auto run = [](SQLStatement& statement) {
        return cache_trace([&] {
            uint32_t rows = 0;
            EXPECT_EQ(statement.Exec(kCompany, &rows), 0) << record_of(statement).message;
            EXPECT_EQ(statement.Break(), 0);
        });
    };
    run(*plain);
    run(*translated);
    al_set_current_lang(1);
    const std::string plain_prefix = "[" + std::to_string(plain->GetStatementNumber()) + "] ";
    const std::string translated_prefix = "[" + std::to_string(translated->GetStatementNumber()) + "] ";
    EXPECT_TRUE(has_line(run(*plain), plain_prefix + "Reuse current execution tree."));
    EXPECT_TRUE(has_line(run(*translated), translated_prefix + "Cannot reuse current execution tree."));
    al_set_current_lang(0);
    // The tree built under language 0 was set aside, not destroyed, when language 1 needed another
    // one.
    EXPECT_TRUE(has_line(run(*translated), translated_prefix + "Execution tree from cache."));
    al_read_data_langs("");
}

TEST_F(Statements, ThePrepareReportsWhatItResolvesAndTracesThePlan) {
    // Prepared() cannot serve here: the hook has to be in place before Prepare resolves the names.
    auto statement = std::make_unique<SQLStatement>();
    std::vector<std::string> used;
    statement->SetWhereUsedHook([&](std::string_view text, SQLWhereUsedKind kind) {
        used.push_back(std::to_string(kind) + " " + std::string(text));
    });
    set_sql_trace(0x1);
    CaptureStderr();
    ASSERT_EQ(statement->Prepare("SELECT cuno AS who, kind + 1 FROM tccom001", session, 0), 0);
    std::string trace = GetCapturedStderr();
    set_sql_trace(0);
    EXPECT_NE(std::find(used.begin(), used.end(), "2 tccom001"), used.end());
    EXPECT_NE(std::find(used.begin(), used.end(), "3 tccom001.cuno"), used.end());
    size_t at = 0;
    for (const char* part : {"SQL validated tree after parse:\n", "SQL validated tree after resolving column names:\n",
                             "SQL Select targets:\n", "   [0] who\n", "   [1] <NULL>"}) {
        // Each search starts where the last part was found, so the parts must come in this order.
        // The target list shows the alias `who` for the first column and <NULL> for the
        // expression, which has none.
        at = trace.find(part, at);
        ASSERT_NE(at, std::string::npos) << part << " in " << trace;
    }
}

TEST_F(Statements, TheFirstBreakAfterPrepareSoftClosesAndExecPreparesAgainWithTheBindings) {
    sql_settings().tarv_sql_soft_close_delay = 30;
    int64_t now = 1'000'000;
    // The clock reads `now` through a reference, so adding to `now` below lets time pass for every
    // statement.
    al_set_shared_clock([&]() -> std::optional<int64_t> { return now; });
    auto statement = Prepared("SELECT cuno FROM tccom001 WHERE kind > :low ORDER BY cuno");
    ASSERT_EQ(statement->BindInteger(0, 3), 0);
    EXPECT_EQ(Run(*statement), (std::vector<std::string>{"'c4'", "'c5'"}));
    ASSERT_EQ(statement->Break(), 0);
    EXPECT_EQ(statement->GetState(), SQLStatementState::kSoftClosed);
    EXPECT_EQ(sql_session_statements_first(session), 1);
    // No new bind: the value 3 came through the soft close.
    EXPECT_EQ(Run(*statement), (std::vector<std::string>{"'c4'", "'c5'"}));

    // Later Breaks only note the time, which Sweep compares with the delay.
    ASSERT_EQ(statement->Break(), 0);
    EXPECT_EQ(statement->GetState(), SQLStatementState::kPrepared);
    auto other = Prepared(kQuery);
    uint32_t rows = 0;
    // The last Break was noted at 1,000,000. At 1,000,030 the delay of 30 is reached but not
    // passed, so the sweep during the other statement's Exec leaves this one prepared.
    now += 30;
    ASSERT_EQ(other->Exec(kCompany, &rows), 0);
    EXPECT_EQ(statement->GetState(), SQLStatementState::kPrepared);
    ASSERT_EQ(other->Break(), 0);
    // Now 31 exceeds 30, and the next Exec of `other` soft-closes the idle statement.
    now += 1;
    std::vector<std::string> lines = cache_trace([&] { ASSERT_EQ(other->Exec(kCompany, &rows), 0); });
    EXPECT_TRUE(has_line(lines, "Statement " + std::to_string(statement->GetStatementNumber()) + " timed out"));
    EXPECT_EQ(statement->GetState(), SQLStatementState::kSoftClosed);
    EXPECT_EQ(Run(*statement), (std::vector<std::string>{"'c4'", "'c5'"}));
    EXPECT_EQ(statement->Close(), 0);
    // `now` ends with this case, so the clock that refers to it is taken away first.
    al_set_shared_clock(nullptr);
}

TEST_F(Statements, ASoftClosedStatementClosesIntoAnAllocatedOne) {
    SQLStatement unprepared;
    EXPECT_EQ(unprepared.SoftClose(), 0);
    EXPECT_EQ(unprepared.GetState(), SQLStatementState::kAllocated);

    auto statement = Prepared(kQuery);
    EXPECT_EQ(statement->SoftClose(), 0);
    EXPECT_EQ(statement->GetState(), SQLStatementState::kSoftClosed);
    // The text is kept because a later Exec has to prepare from it again.
    EXPECT_EQ(statement->GetStatementText(), kQuery);
    EXPECT_EQ(statement->Close(), 0);
    EXPECT_EQ(statement->GetState(), SQLStatementState::kAllocated);
    EXPECT_EQ(sql_session_statements_first(session), 0);
}

TEST_F(Statements, ATextGivenBackOrPreparedFromItselfStaysWhole) {
    constexpr const char* kOther = "SELECT cuno FROM tccom001 WHERE cuno > 'c3' ORDER BY cuno";
    auto statement = Prepared(kQuery);
    // Its own text, which the prepare's release frees: the plan it gave back serves it again.
    const uint32_t number = statement->GetStatementNumber();
    EXPECT_EQ(statement->Prepare(statement->GetStatementText().c_str(), session, 0), 0);
    EXPECT_EQ(statement->GetStatementText(), kQuery);
    EXPECT_EQ(statement->GetQueryId(), static_cast<int32_t>(number));
    // A soft close leaves the text with the statement and a copy with the cache, which another statement takes.
    EXPECT_EQ(statement->SoftClose(), 0);
    auto other = Prepared(kQuery);
    EXPECT_EQ(other->GetQueryId(), static_cast<int32_t>(number));
    EXPECT_EQ(other->GetStatementText(), kQuery);
    EXPECT_EQ(statement->GetStatementText(), kQuery);
    // `other` holds the cached plan by now, so this Exec has to get one of its own from the kept
    // text.
    EXPECT_EQ(Run(*statement), (std::vector<std::string>{"'c1'", "'c2'", "'c3'", "'c4'", "'c5'"}));
    EXPECT_EQ(statement->Break(), 0);
    // Texts that went back and forth through the cache are found again under their own hashes.
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(other->Close(), 0);
        EXPECT_EQ(statement->Prepare(kOther, session, 0), 0);
        EXPECT_EQ(Run(*statement), (std::vector<std::string>{"'c4'", "'c5'"}));
        EXPECT_EQ(statement->Close(), 0);
        EXPECT_EQ(statement->GetStatementText(), "");
        other = Prepared(kQuery);
        EXPECT_EQ(other->GetQueryId(), static_cast<int32_t>(number)) << round;
        auto again = Prepared(kOther);
        // The same number as for kQuery, since `statement` parsed both plans and keeps one number
        // over all its prepares.
        EXPECT_EQ(again->GetQueryId(), static_cast<int32_t>(number)) << round;
        EXPECT_EQ(again->GetStatementText(), kOther);
    }
}

TEST_F(Statements, TheSqlLayerInstallsItsNewHandlerAtTheStartAndCleansUpInItsOrderAtTheEnd) {
    // The layer starts and cleans up once a process: this case needs a process whose start it is.
    in_own_process([&] {
        const std::new_handler before = std::get_new_handler();
        sql_startup();
        EXPECT_NE(std::get_new_handler(), before);
        // The clean-up functions capture nothing, so they reach the local vector through a static
        // pointer.
        static std::vector<int>* order = nullptr;
        std::vector<int> stages;
        order = &stages;
        // Registered as 3, 1, 2 and expected to run as 1, 2, 3: the stage sets the order, not the
        // time of registration.
        sql_set_cleanup(SQLCleanupStage::kRoles, [] { order->push_back(3); });
        sql_set_cleanup(SQLCleanupStage::kTransactionEnd, [] { order->push_back(1); });
        sql_set_cleanup(SQLCleanupStage::kAgentClient, [] { order->push_back(2); });
        auto statement = Prepared(kQuery);
        EXPECT_EQ(statement->Close(), 0);
        std::vector<std::string> lines = cache_trace([] { sql_cleanup(); });
        EXPECT_EQ(stages, (std::vector<int>{1, 2, 3}));
        // The one prepare so far took nothing from the cache, so the rate is written as 0.
        EXPECT_TRUE(has_line(lines, "SQL Statement cache efficiency: 0.000000"));
        EXPECT_EQ(std::get_new_handler(), before);
        // The cache is gone: the next prepare parses and no second clean-up runs.
        auto again = Prepared(kQuery);
        EXPECT_EQ(again->GetQueryId(), static_cast<int32_t>(again->GetStatementNumber()));
        sql_cleanup();
        EXPECT_EQ(stages.size(), 3u);
    });
}

}  // namespace
}  // namespace tarv::test

// The search conditions that own a whole subquery: value IN (subquery) and EXISTS (subquery). The subquery lies
// one nesting level deeper than the condition. A subquery that does not depend on the row of the query around it
// runs once per execution of the statement; its answer is kept until `Reset`, which the owning row source calls
// when it is broken off. A correlated one runs again only for inputs that it has not met since then: what its runs
// found is kept by the values that it reads from outside (at most `kMostAnswers` of them), where the engine sees
// every such value and no run would be traced. What is kept answers only where a run would give the same answer
// and meet no failure on its way.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "sql/exec/conditions/search_condition.h"
#include "sql/exec/visitors/subquery_inputs.h"
#include "sql/wire/value_store.h"

namespace tarv {

class SQLRowSource;

/// `value` IN (`subquery`): compares the value with the subquery's first column. No row gives FALSE, also for a
/// NULL value; a NULL value against rows gives UNKNOWN.
class SQLRSSCInSubquery final : public SQLRSSCSearchCond {
public:
    SQLRSSCInSubquery(SQLValueExprPtr value, std::unique_ptr<SQLRowSource> subquery);
    ~SQLRSSCInSubquery() override;

    const SQLRSSCValueExpr& Value() const { return *value_; }
    SQLRowSource& Subquery() const { return *subquery_; }
    /// Replaces the subquery by the tree that its simplification at level 0 makes of it, as the simplification
    /// visitor does.
    void SimplifySubquery();
    /// For the simplification visitor: puts a simplified tree in the subquery's place.
    void SetSubquery(std::unique_ptr<SQLRowSource> subquery) { subquery_ = std::move(subquery); }

    SQL_RS_SEARCH_COND_OVERRIDES;

    /// The inputs whose runs a correlated subquery keeps between two Resets, and the values of its first column
    /// that it keeps for all of them together.
    static constexpr size_t kMostAnswers = 1024;
    static constexpr size_t kMostKeptRows = 65536;

private:
    // The rows that a run of the subquery read, in the order of its fetches.
    struct AnswerSet {
        bool has_null = false;                 // a NULL value in the first column
        std::unordered_set<std::string> keys;  // of the values that compare by a key
        std::vector<SQLValueStore> others;     // the values that do not (arrays, NaN)
        size_t rows = 0;
        // Whether the run read every row and kept each. A run that stopped at a match, or went on beyond the rows
        // that can be kept, keeps the rows that it read first, which answer TRUE for a value among them as a run
        // of the value's own would.
        bool whole = false;
    };

    SQLTruthValue EvaluateCorrelated();
    SQLTruthValue EvaluateByRunning(AnswerSet* kept);
    void FillAnswerSet();
    SQLTruthValue EvaluateFromAnswerSet(const AnswerSet& answers);
    void Keep(const SQLValueStore& row, AnswerSet& answers);

    SQLValueExprPtr value_;
    std::unique_ptr<SQLRowSource> subquery_;
    SQLValueStore* value_store_ = nullptr;
    SQLValueStore* row_store_ = nullptr;
    bool cacheable_ = false;
    std::optional<AnswerSet> answers_;
    bool keyed_ = false;  // a correlated subquery whose inputs are known
    SQLSubqueryInputs inputs_;
    std::unordered_map<std::string, AnswerSet> runs_;  // by the inputs' values
    size_t kept_rows_ = 0;
    std::string input_key_;
    std::string key_;  // reused, so that an evaluation allocates nothing once it has room
};

/// EXISTS (`subquery`): TRUE when it yields a row, FALSE when not; never UNKNOWN.
class SQLRSSCExists final : public SQLRSSCSearchCond {
public:
    explicit SQLRSSCExists(std::unique_ptr<SQLRowSource> subquery);
    ~SQLRSSCExists() override;

    SQLRowSource& Subquery() const { return *subquery_; }
    void SimplifySubquery();
    void SetSubquery(std::unique_ptr<SQLRowSource> subquery) { subquery_ = std::move(subquery); }

    SQL_RS_SEARCH_COND_OVERRIDES;

    /// The inputs whose answers a correlated subquery keeps between two Resets.
    static constexpr size_t kMostAnswers = 1024;

private:
    std::unique_ptr<SQLRowSource> subquery_;
    int constant_ = 0;
    int cached_ = 0;
    SQLTruthValue answer_ = kTruthFalse;
    bool keyed_ = false;  // a correlated subquery whose inputs are known
    SQLSubqueryInputs inputs_;
    std::unordered_map<std::string, SQLTruthValue> answers_;  // by the inputs' values
    std::string input_key_;
};

}  // namespace tarv

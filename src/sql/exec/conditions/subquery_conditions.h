// The search conditions that own a whole subquery: value IN (subquery) and EXISTS (subquery). The subquery lies
// one nesting level deeper than the condition. IN runs its subquery at every evaluation and keeps nothing of it, so
// that each answer holds of the rows as that run reads them. An EXISTS that does not depend on the row of the query
// around it runs once; its answer is kept until `Reset`, which the owning row source calls when it is broken off.
#pragma once

#include <cstdint>
#include <memory>

#include "sql/exec/conditions/search_condition.h"
#include "sql/wire/value_store.h"

namespace tarv {

class SQLRowSource;

/// `value` IN (`subquery`): compares the value with the first column of the rows that a run of the subquery gives.
/// No row gives FALSE, also for a NULL value; a NULL value against rows gives UNKNOWN.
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
    /// The simplification walk that last simplified the subquery; 0 for none (also after Clone).
    uint64_t SimplifiedInWalk() const { return simplified_in_walk_; }
    void SetSimplifiedInWalk(uint64_t walk) { simplified_in_walk_ = walk; }

    SQL_RS_SEARCH_COND_OVERRIDES;

private:
    SQLValueExprPtr value_;
    std::unique_ptr<SQLRowSource> subquery_;
    uint64_t simplified_in_walk_ = 0;
    SQLValueStore* value_store_ = nullptr;
    SQLValueStore* row_store_ = nullptr;
};

/// EXISTS (`subquery`): TRUE when it yields a row, FALSE when not; never UNKNOWN.
class SQLRSSCExists final : public SQLRSSCSearchCond {
public:
    explicit SQLRSSCExists(std::unique_ptr<SQLRowSource> subquery);
    ~SQLRSSCExists() override;

    SQLRowSource& Subquery() const { return *subquery_; }
    void SimplifySubquery();
    void SetSubquery(std::unique_ptr<SQLRowSource> subquery) { subquery_ = std::move(subquery); }
    uint64_t SimplifiedInWalk() const { return simplified_in_walk_; }
    void SetSimplifiedInWalk(uint64_t walk) { simplified_in_walk_ = walk; }

    SQL_RS_SEARCH_COND_OVERRIDES;

private:
    std::unique_ptr<SQLRowSource> subquery_;
    uint64_t simplified_in_walk_ = 0;
    int constant_ = 0;
    int cached_ = 0;
    SQLTruthValue answer_ = kTruthFalse;
};

}  // namespace tarv

// BETWEEN and INRANGE: a row value tested against a lower and an upper bound row value.
#pragma once

#include <cstdint>

#include "sql/plan/conditions/search_condition.h"
#include "sql/plan/expressions/row_value_constr.h"

namespace tarv {

/// What both range predicates share. BETWEEN compares the rows as wholes, in the order of their elements; INRANGE
/// tests each element against its own bounds. The rows need not be equally long: the bounds' elements beyond the
/// tested row take no part.
class SQLVTSCRange : public SQLVTSCSearchCond {
public:
    /// Takes the tested row and both bounds over.
    SQLVTSCRange(SQLVTSCRowValueConstrPtr expr, SQLVTSCRowValueConstrPtr lower, SQLVTSCRowValueConstrPtr upper);

    const SQLVTSCRowValueConstr& GetExpr() const { return *expr; }
    const SQLVTSCRowValueConstr& GetLower() const { return *lower; }
    const SQLVTSCRowValueConstr& GetUpper() const { return *upper; }

    /// Only chooses the words of the type error.
    virtual bool IsInRange() const = 0;

    /// Never received: renumbering applies only to conjunctions and comparisons.
    void MapColumnIds(int32_t level, const SQLVTColumnIdRangeList& ranges) override;
    /// The three rows in place; the restrictions are not touched.
    SQLVTSCSearchCondPtr ResolveNames(SQLVTSCSearchCondPtr self, SQLVTScopeStack& scopes, SQLVTreeData& data,
                                      uint32_t flags, CompnrRestrictionMap& restrictions,
                                      const SQLWhereUsedHook* hook) override;
    SQLVTSCSearchCondPtr ExtractRefers(SQLVTSCSearchCondPtr self, SQLVTReferCollector&) override { return self; }
    /// Every element of the three rows must be a single value (42I49).
    void CheckArrayUse() override;
    /// Element by element, the tested value and its bounds take their comparison type, or 42T02 (BETWEEN) / 42T23
    /// (INRANGE) at the condition's line; each element is cast to it.
    void CheckTypes() override;

protected:
    /// "Between(" or "InRange(", then the three rows on lines of their own.
    void DumpAs(const char* word) const;

    SQLVTSCRowValueConstrPtr expr;
    SQLVTSCRowValueConstrPtr lower;
    SQLVTSCRowValueConstrPtr upper;
};

/// x BETWEEN lo AND hi. A leading run of equal constant bounds becomes an equality test.
class SQLVTSCBetween : public SQLVTSCRange {
public:
    using SQLVTSCRange::SQLVTSCRange;

    bool IsInRange() const override { return false; }
    SQLSearchCondPtr CreateRS(const SQLVTCreateRSContext& context) const override;
    void Dump() const override { DumpAs("Between("); }
    SQLVTSCSearchCondPtr Clone() const override;
};

/// x INRANGE lo AND hi: every element between its own bounds.
class SQLVTSCInRange : public SQLVTSCRange {
public:
    using SQLVTSCRange::SQLVTSCRange;

    bool IsInRange() const override { return true; }
    SQLSearchCondPtr CreateRS(const SQLVTCreateRSContext& context) const override;
    void Dump() const override { DumpAs("InRange("); }
    SQLVTSCSearchCondPtr Clone() const override;
};

}  // namespace tarv

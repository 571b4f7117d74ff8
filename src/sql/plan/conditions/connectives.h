// AND, OR and NOT over plan search conditions.
#pragma once

#include <cstdint>

#include "sql/plan/conditions/search_condition.h"

namespace tarv {

/// A conjunction of at least two operands in source order. Nested conjunctions flatten: a AND (b AND c) is one
/// conjunction of a, b and c. ExtractRefers may shrink it, and then replaces it by its last operand or by nothing.
class SQLVTSCAnd : public SQLVTSCSearchCond {
public:
    /// Takes both over; the conjunction gets the left operand's line.
    SQLVTSCAnd(SQLVTSCSearchCondPtr left, SQLVTSCSearchCondPtr right);

    const pSQLVTSCSearchCondList& GetOperands() const { return operands; }

    SQLSearchCondPtr CreateRS(const SQLVTCreateRSContext& context) const override;
    void Dump() const override;
    void MapColumnIds(int32_t level, const SQLVTColumnIdRangeList& ranges) override;
    /// Every operand with a fresh restriction map, each merged into `restrictions`: a table restricted twice is
    /// restricted by the intersection.
    SQLVTSCSearchCondPtr ResolveNames(SQLVTSCSearchCondPtr self, SQLVTScopeStack& scopes, SQLVTreeData& data,
                                      uint32_t flags, CompnrRestrictionMap& restrictions,
                                      const SQLWhereUsedHook* hook) override;
    SQLVTSCSearchCondPtr ExtractRefers(SQLVTSCSearchCondPtr self, SQLVTReferCollector& collector) override;
    void CheckArrayUse() override;
    void CheckTypes() override;
    void AddToAndList(SQLVTSCSearchCondPtr self, pSQLVTSCSearchCondList& list) override;
    SQLVTSCSearchCondPtr Clone() const override;

private:
    SQLVTSCAnd() = default;

    pSQLVTSCSearchCondList operands;
};

/// A disjunction of at least two operands in source order; nested disjunctions flatten.
class SQLVTSCOr : public SQLVTSCSearchCond {
public:
    SQLVTSCOr(SQLVTSCSearchCondPtr left, SQLVTSCSearchCondPtr right);

    const pSQLVTSCSearchCondList& GetOperands() const { return operands; }

    SQLSearchCondPtr CreateRS(const SQLVTCreateRSContext& context) const override;
    void Dump() const override;
    /// Never received: renumbering applies only to conjunctions and comparisons.
    void MapColumnIds(int32_t level, const SQLVTColumnIdRangeList& ranges) override;
    /// A table stays restricted only when every operand restricts it, then by the union. Outside parse mode 'ansi'
    /// a restriction under OR raises 42I30.
    SQLVTSCSearchCondPtr ResolveNames(SQLVTSCSearchCondPtr self, SQLVTScopeStack& scopes, SQLVTreeData& data,
                                      uint32_t flags, CompnrRestrictionMap& restrictions,
                                      const SQLWhereUsedHook* hook) override;
    /// A REFERS TO predicate under OR raises 42I15.
    SQLVTSCSearchCondPtr ExtractRefers(SQLVTSCSearchCondPtr self, SQLVTReferCollector& collector) override;
    void CheckArrayUse() override;
    void CheckTypes() override;
    void AddToOrList(SQLVTSCSearchCondPtr self, pSQLVTSCSearchCondList& list) override;
    SQLVTSCSearchCondPtr Clone() const override;

private:
    SQLVTSCOr() = default;

    pSQLVTSCSearchCondList operands;
};

/// The negation of one condition.
class SQLVTSCNot : public SQLVTSCSearchCond {
public:
    explicit SQLVTSCNot(SQLVTSCSearchCondPtr operand);

    const SQLVTSCSearchCond& GetOperand() const { return *operand; }

    SQLSearchCondPtr CreateRS(const SQLVTCreateRSContext& context) const override;
    void Dump() const override;
    /// Never received.
    void MapColumnIds(int32_t level, const SQLVTColumnIdRangeList& ranges) override;
    /// A restriction under NOT raises 42I29 in every parse mode; the caller's map is not touched.
    SQLVTSCSearchCondPtr ResolveNames(SQLVTSCSearchCondPtr self, SQLVTScopeStack& scopes, SQLVTreeData& data,
                                      uint32_t flags, CompnrRestrictionMap& restrictions,
                                      const SQLWhereUsedHook* hook) override;
    /// A REFERS TO predicate under NOT raises 42I16.
    SQLVTSCSearchCondPtr ExtractRefers(SQLVTSCSearchCondPtr self, SQLVTReferCollector& collector) override;
    void CheckArrayUse() override;
    void CheckTypes() override;
    SQLVTSCSearchCondPtr Clone() const override;

private:
    SQLVTSCSearchCondPtr operand;
};

}  // namespace tarv

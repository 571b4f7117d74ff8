// AND, OR and NOT over plan search conditions.
#pragma once

#include <cstdint>

#include "sql/plan/conditions/search_condition.h"

namespace tarv {

/// What a conjunction and a disjunction share: at least two operands in source order after construction.
/// ExtractRefers may shrink the list, and then replaces the connective by its last operand or by nothing.
class SQLVTSCJunction : public SQLVTSCSearchCond {
public:
    const pSQLVTSCSearchCondList& GetOperands() const { return operands; }

    SQLSearchCondPtr CreateRS(const SQLVTCreateRSContext& context) const override;
    void Dump() const override;
    void CheckArrayUse() override;
    void CheckTypes() override;
    SQLVTSCSearchCondPtr Clone() const override;

protected:
    /// The connective's word in the dump: "And(" or "Or(".
    virtual const char* Word() const = 0;
    /// A new empty connective of the same class.
    virtual std::unique_ptr<SQLVTSCJunction> MakeEmpty() const = 0;
    /// The evaluable connective over `operands`.
    virtual SQLSearchCondPtr MakeEvaluable(pSQLRSSCSearchCondList operands) const = 0;
    /// Takes the REFERS TO predicates out of the operands; answers what is left. A disjunction refuses them.
    SQLVTSCSearchCondPtr ExtractOperands(SQLVTSCSearchCondPtr self, SQLVTReferCollector& collector, bool refuse);
    /// Without the operands that are gone: nothing, the one operand left, or `self`.
    SQLVTSCSearchCondPtr WhatIsLeft(SQLVTSCSearchCondPtr self);

    pSQLVTSCSearchCondList operands;
};

/// A conjunction; nested conjunctions flatten: a AND (b AND c) is one conjunction of a, b and c.
class SQLVTSCAnd : public SQLVTSCJunction {
public:
    /// Takes both over; the conjunction gets the left operand's line.
    SQLVTSCAnd(SQLVTSCSearchCondPtr left, SQLVTSCSearchCondPtr right);

    void MapColumnIds(int32_t level, const SQLVTColumnIdRangeList& ranges) override;
    /// Every operand with a fresh restriction map, each merged into `restrictions`: a table restricted twice is
    /// restricted by the intersection.
    SQLVTSCSearchCondPtr ResolveNames(SQLVTSCSearchCondPtr self, SQLVTScopeStack& scopes, SQLVTreeData& data,
                                      uint32_t flags, CompnrRestrictionMap& restrictions,
                                      const SQLWhereUsedHook* hook) override;
    SQLVTSCSearchCondPtr ExtractRefers(SQLVTSCSearchCondPtr self, SQLVTReferCollector& collector) override;
    void AddToAndList(SQLVTSCSearchCondPtr self, pSQLVTSCSearchCondList& list) override;

private:
    SQLVTSCAnd() = default;
    const char* Word() const override { return "And("; }
    std::unique_ptr<SQLVTSCJunction> MakeEmpty() const override;
    SQLSearchCondPtr MakeEvaluable(pSQLRSSCSearchCondList operands) const override;
};

/// A disjunction; nested disjunctions flatten.
class SQLVTSCOr : public SQLVTSCJunction {
public:
    SQLVTSCOr(SQLVTSCSearchCondPtr left, SQLVTSCSearchCondPtr right);

    /// Never received: renumbering applies only to conjunctions and comparisons.
    void MapColumnIds(int32_t level, const SQLVTColumnIdRangeList& ranges) override;
    /// A table stays restricted only when every operand restricts it, then by the union. Outside parse mode 'ansi'
    /// a restriction under OR raises 42I30.
    SQLVTSCSearchCondPtr ResolveNames(SQLVTSCSearchCondPtr self, SQLVTScopeStack& scopes, SQLVTreeData& data,
                                      uint32_t flags, CompnrRestrictionMap& restrictions,
                                      const SQLWhereUsedHook* hook) override;
    /// A REFERS TO predicate under OR raises 42I15.
    SQLVTSCSearchCondPtr ExtractRefers(SQLVTSCSearchCondPtr self, SQLVTReferCollector& collector) override;
    void AddToOrList(SQLVTSCSearchCondPtr self, pSQLVTSCSearchCondList& list) override;

private:
    SQLVTSCOr() = default;
    const char* Word() const override { return "Or("; }
    std::unique_ptr<SQLVTSCJunction> MakeEmpty() const override;
    SQLSearchCondPtr MakeEvaluable(pSQLRSSCSearchCondList operands) const override;
};

/// The negation of one condition.
class SQLVTSCNot : public SQLVTSCSearchCond {
public:
    explicit SQLVTSCNot(SQLVTSCSearchCondPtr operand);

    const SQLVTSCSearchCond& GetOperand() const { return *operand; }

    SQL_VTSC_SEARCH_COND_OPERATIONS;
    /// A REFERS TO predicate under NOT raises 42I16.
    SQLVTSCSearchCondPtr ExtractRefers(SQLVTSCSearchCondPtr self, SQLVTReferCollector& collector) override;

private:
    SQLVTSCSearchCondPtr operand;
};

}  // namespace tarv

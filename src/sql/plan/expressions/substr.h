// SUBSTRING of a STRING or RAW value, and the form that stands for an indexing or a substring until the operand's
// depth tells which.
#pragma once

#include <cstdint>

#include "sql/plan/expressions/value_expr.h"

namespace tarv {

/// The part of `string` from `start` (counted from 1) of `length` bytes, or to the end without a length. The plan
/// checks types and array use only; the evaluable substring deals with the values when the statement runs.
class SQLVTSCSubstr : public SQLVTSCValueExpr {
public:
    /// `length` may be null.
    SQLVTSCSubstr(SQLVTSCValueExprPtr string, SQLVTSCValueExprPtr start, SQLVTSCValueExprPtr length)
        : string(std::move(string)), start(std::move(start)), length(std::move(length)) {}

    const SQLVTSCValueExpr& GetString() const { return *string; }
    const SQLVTSCValueExpr& GetStart() const { return *start; }
    const SQLVTSCValueExpr* GetLength() const { return length.get(); }

    SQL_VTSC_VALUE_EXPR_OPERATIONS;
    bool Equals(const SQLVTSCValueExpr& other) const override { return other.EqualsSubstr(*this); }
    /// Equal operands; an absent length equals only an absent one.
    bool EqualsSubstr(const SQLVTSCSubstr& other) const override;
    /// 42T06 for a start or length that cannot be an INTEGER.
    void CheckTypes() override;
    /// 42I50 when an operand is an array.
    void CheckArrayUse() override;

private:
    SQLVTSCValueExprPtr string;
    SQLVTSCValueExprPtr start;
    SQLVTSCValueExprPtr length;
};

/// An operand followed by one expression, written where the parser cannot tell an array element from a substring
/// to the end. Every operation asks the operand's depth anew: above 1 it acts as an indexing, else as a substring
/// without length. The form is never rewritten into either.
class SQLVTSCSubstrOrIndexing : public SQLVTSCValueExpr {
public:
    SQLVTSCSubstrOrIndexing(SQLVTSCValueExprPtr operand, SQLVTSCValueExprPtr argument)
        : operand(std::move(operand)), argument(std::move(argument)) {}

    const SQLVTSCValueExpr& GetOperand() const { return *operand; }
    const SQLVTSCValueExpr& GetArgument() const { return *argument; }

    /// As an indexing: accepted for the elements' type, or its promotion with `promotion`; 42T10 otherwise. As a
    /// substring: STRING or RAW, which the operand takes with the caller's `promotion`; 42T09 otherwise. The
    /// argument becomes an INTEGER.
    SQLVTSCValueExprPtr Cast(SQLVTSCValueExprPtr self, uint32_t type, int32_t promotion) override;
    SQLVTSCValueExprPtr Clone() const override;
    /// An evaluable indexing or a substring without length.
    SQLValueExprPtr CreateRS(const SQLVTCreateRSContext& context) const override;
    /// The elements' types, or those of a substring of the operand.
    void AddTypeFlags(SQLVTTypeFlags& flags) override;
    /// SubstrOrIndexing(operand,argument).
    void Dump() const override;
    void MapColumnIds(int32_t level, const SQLVTColumnIdRangeList& ranges) override;
    /// The operand as a substring's, the argument with the caller's flags; a combined column raises 42I09.
    SQLVTSCValueExprPtr ResolveNames(SQLVTSCValueExprPtr self, SQLVTScopeStack& scopes, SQLVTreeData& data,
                                     uint32_t flags, const SQLWhereUsedHook* hook, int32_t in_expression) override;
    bool IsSubstrOrIndexing() const override { return true; }
    SQLVTSCSubstrOrIndexing* AsSubstrOrIndexing() override { return this; }
    bool Equals(const SQLVTSCValueExpr& other) const override { return other.EqualsSubstrOrIndexing(*this); }
    bool EqualsSubstrOrIndexing(const SQLVTSCSubstrOrIndexing& other) const override;
    /// 42T07 for an index, 42T06 for a start that cannot be an INTEGER or a string that is neither STRING nor RAW.
    void CheckTypes() override;
    /// 42I50 when the argument is an array.
    void CheckArrayUse() override;

private:
    bool IsIndexing() const { return operand->GetDepth() > 1; }

    SQLVTSCValueExprPtr operand;
    SQLVTSCValueExprPtr argument;
};

/// What the parser makes of an operand followed by a first expression, an optional index and an optional length,
/// each at the operand's line: with an index, the substring of that element of the operand; without one, a
/// substring when there is a length, else the undecided form.
SQLVTSCValueExprPtr sql_make_substr_or_indexing(SQLVTSCValueExprPtr operand, SQLVTSCValueExprPtr first,
                                                SQLVTSCValueExprPtr index, SQLVTSCValueExprPtr length);

}  // namespace tarv

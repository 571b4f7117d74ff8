// The two-operand operators of plan expressions: addition, subtraction, multiplication, division, modulo and
// concatenation. Two constant tables per operator decide everything about types: which result types the operator
// can deliver for the types its operands can take, and to which types the operands are converted once the parent
// has chosen the result type.
#pragma once

#include <cstdint>
#include <span>

#include "sql/exec/expressions/arithmetic.h"
#include "sql/exec/expressions/concatenate.h"
#include "sql/plan/expressions/value_expr.h"

namespace tarv {

/// One row of an operator's table: a left type, a right type and a result type, one code each.
struct SQLVTSCTypeRule {
    uint32_t left_types;
    uint32_t right_types;
    uint32_t result_type;
};

/// What the six operators share. The operator owns both operands and deletes the left one first.
class SQLVTSCDyadicOperator : public SQLVTSCValueExpr {
public:
    const SQLVTSCValueExpr& GetLeft() const { return *left; }
    const SQLVTSCValueExpr& GetRight() const { return *right; }
    std::span<const SQLVTSCTypeRule> GetTypeRules() const { return type_rules; }
    std::span<const SQLVTSCTypeRule> GetCastRules() const { return cast_rules; }

    /// The operator's text in messages.
    virtual const char* OperatorSymbol() const = 0;

    /// Converts the operands for the result type `type` by the one conversion rule that fits. Where two rules fit
    /// and `type` is a date, time stamp or interval, the operator is computed as REAL and answers a reinterpretation
    /// of itself as `type`. 42T18 otherwise. `promotion` is not used.
    SQLVTSCValueExprPtr Cast(SQLVTSCValueExprPtr self, uint32_t type, int32_t promotion) override;
    /// The result types of every rule that both operands' types meet; 42T08 when the set stays empty.
    void AddTypeFlags(SQLVTTypeFlags& flags) override;
    void MapColumnIds(int32_t level, const SQLVTColumnIdRangeList& ranges) override;
    /// Both operands see multi-language columns in the statement language and may not be BLOB columns; a combined
    /// column in either raises 42I10.
    SQLVTSCValueExprPtr ResolveNames(SQLVTSCValueExprPtr self, SQLVTScopeStack& scopes, SQLVTreeData& data,
                                     uint32_t flags, const SQLWhereUsedHook* hook, int32_t in_expression) override;
    void CheckTypes() override;
    /// The operands' checks, then 42I50 unless both are single values.
    void CheckArrayUse() override;

protected:
    SQLVTSCDyadicOperator(SQLVTSCValueExprPtr left, SQLVTSCValueExprPtr right,
                          std::span<const SQLVTSCTypeRule> type_rules, std::span<const SQLVTSCTypeRule> cast_rules);

    /// The left operands are the same, then the right ones; operands are never swapped.
    bool OperandsEqual(const SQLVTSCDyadicOperator& other) const;
    /// `word`, the left operand, ",", the right operand and ")".
    void DumpAs(const char* word) const;

    SQLVTSCValueExprPtr left;
    SQLVTSCValueExprPtr right;

private:
    std::span<const SQLVTSCTypeRule> type_rules;
    std::span<const SQLVTSCTypeRule> cast_rules;
};

/// The copy, the evaluable counterpart and the dump of one operator class.
template <class Derived, class Evaluable>
class SQLVTSCDyadicNode : public SQLVTSCDyadicOperator {
public:
    /// The left operand is copied before the right one.
    SQLVTSCValueExprPtr Clone() const override {
        SQLVTSCValueExprPtr left_copy = left->Clone();
        return std::make_unique<Derived>(std::move(left_copy), right->Clone());
    }
    SQLValueExprPtr CreateRS(const SQLVTCreateRSContext& context) const override {
        SQLValueExprPtr left_operand = left->CreateRS(context);
        return std::make_unique<Evaluable>(std::move(left_operand), right->CreateRS(context));
    }
    void Dump() const override { DumpAs(Derived::kDumpWord); }

protected:
    using SQLVTSCDyadicOperator::SQLVTSCDyadicOperator;
};

class SQLVTSCAdd final : public SQLVTSCDyadicNode<SQLVTSCAdd, SQLRSSCAdd> {
public:
    static constexpr const char* kDumpWord = "Add(";
    SQLVTSCAdd(SQLVTSCValueExprPtr left, SQLVTSCValueExprPtr right);
    const char* OperatorSymbol() const override { return "+"; }
    bool Equals(const SQLVTSCValueExpr& other) const override { return other.EqualsAdd(*this); }
    bool EqualsAdd(const SQLVTSCAdd& other) const override { return OperandsEqual(other); }
};

class SQLVTSCSubtract final : public SQLVTSCDyadicNode<SQLVTSCSubtract, SQLRSSCSubtract> {
public:
    static constexpr const char* kDumpWord = "Subtract(";
    SQLVTSCSubtract(SQLVTSCValueExprPtr left, SQLVTSCValueExprPtr right);
    const char* OperatorSymbol() const override { return "-"; }
    bool Equals(const SQLVTSCValueExpr& other) const override { return other.EqualsSubtract(*this); }
    bool EqualsSubtract(const SQLVTSCSubtract& other) const override { return OperandsEqual(other); }
};

class SQLVTSCMultiply final : public SQLVTSCDyadicNode<SQLVTSCMultiply, SQLRSSCMultiply> {
public:
    static constexpr const char* kDumpWord = "Multiply(";
    SQLVTSCMultiply(SQLVTSCValueExprPtr left, SQLVTSCValueExprPtr right);
    const char* OperatorSymbol() const override { return "*"; }
    bool Equals(const SQLVTSCValueExpr& other) const override { return other.EqualsMultiply(*this); }
    bool EqualsMultiply(const SQLVTSCMultiply& other) const override { return OperandsEqual(other); }
};

/// Always a REAL quotient; INTEGER operands stay INTEGER.
class SQLVTSCDivide final : public SQLVTSCDyadicNode<SQLVTSCDivide, SQLRSSCDivide> {
public:
    static constexpr const char* kDumpWord = "Divide(";
    SQLVTSCDivide(SQLVTSCValueExprPtr left, SQLVTSCValueExprPtr right);
    const char* OperatorSymbol() const override { return "/"; }
    bool Equals(const SQLVTSCValueExpr& other) const override { return other.EqualsDivide(*this); }
    bool EqualsDivide(const SQLVTSCDivide& other) const override { return OperandsEqual(other); }
};

/// The remainder of two INTEGERs, written with a backslash.
class SQLVTSCModulo final : public SQLVTSCDyadicNode<SQLVTSCModulo, SQLRSSCModulo> {
public:
    static constexpr const char* kDumpWord = "Modulo(";
    SQLVTSCModulo(SQLVTSCValueExprPtr left, SQLVTSCValueExprPtr right);
    const char* OperatorSymbol() const override { return "\\"; }
    bool Equals(const SQLVTSCValueExpr& other) const override { return other.EqualsModulo(*this); }
    bool EqualsModulo(const SQLVTSCModulo& other) const override { return OperandsEqual(other); }
};

/// STRING & STRING and RAW & RAW.
class SQLVTSCConcatenate final : public SQLVTSCDyadicNode<SQLVTSCConcatenate, SQLRSSCConcatenate> {
public:
    static constexpr const char* kDumpWord = "Concatenate(";
    SQLVTSCConcatenate(SQLVTSCValueExprPtr left, SQLVTSCValueExprPtr right);
    const char* OperatorSymbol() const override { return "&"; }
    bool Equals(const SQLVTSCValueExpr& other) const override { return other.EqualsConcatenate(*this); }
    bool EqualsConcatenate(const SQLVTSCConcatenate& other) const override { return OperandsEqual(other); }
};

}  // namespace tarv
